// The main window's first screen, once it is on screen. What no first screen needs (the support chat's session and
// protocol) loads after it, so as neither to delay the first screen nor to compete with its own loads. A mark on the
// page's timeline says when that was, with the number of scripts and sheets the document held then: the loader
// only ever appends them, so tests/bench/initial_fetches.mjs tells the first screen's from what came right after.
export const FIRST_SCREEN_MARK = 'ortavo.first-screen';
const FETCHED = 'script[src], link[rel="modulepreload"][href], link[rel="stylesheet"][href]';

export interface FirstScreen {
  /** Settles in the task after the first screen's commit. */
  readonly shown: Promise<void>;
  /** The shell calls it for each screen of its own that it commits (never for a placeholder); the first counts. */
  show(): void;
}

/** The document is read when the screen is shown, so that the module loads where there is none (a worker, tests). */
export function createFirstScreen(doc?: Document): FirstScreen {
  let settle = () => {};
  const shown = new Promise<void>((resolve) => (settle = resolve));
  let asked = false;
  return {
    shown,
    show() {
      if (asked) return;
      asked = true;
      // A timer, not an animation frame: a window that starts hidden paints no frame, and its chat must still start.
      setTimeout(() => {
        performance.mark(FIRST_SCREEN_MARK, { detail: { fetched: (doc ?? document).querySelectorAll(FETCHED).length } });
        settle();
      }, 0);
    },
  };
}

/** The page's own: one first screen per page load. */
export const firstScreen = createFirstScreen();
