import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createFirstScreen, FIRST_SCREEN_MARK, firstScreen } from './first-screen';

// The test set-up shows the page's own first screen; its mark is made before it settles.
beforeEach(async () => {
  await firstScreen.shown;
  performance.clearMarks(FIRST_SCREEN_MARK);
});

afterEach(() => {
  performance.clearMarks(FIRST_SCREEN_MARK);
  document.head.replaceChildren();
});

const tag = (html: string) => document.head.insertAdjacentHTML('beforeend', html);

describe('the first screen shown', () => {
  it('settles once, after the task that showed it, marking how many scripts and sheets the document held then', async () => {
    tag('<script type="module" src="./assets/index.js"></script><link rel="modulepreload" href="./assets/page.js">');
    tag('<link rel="icon" href="./icon.png">');
    const first = createFirstScreen(document);
    let settled = false;
    void first.shown.then(() => (settled = true));
    first.show();
    // What the first screen's own render asked for in the same task still counts; what comes after it does not.
    tag('<link rel="modulepreload" href="./assets/HomeGlobe.js">');
    first.show();
    expect(settled).toBe(false);
    await first.shown;
    tag('<link rel="modulepreload" href="./assets/support.js">');
    first.show();
    await new Promise((resolve) => setTimeout(resolve, 0));
    const marks = performance.getEntriesByName(FIRST_SCREEN_MARK) as PerformanceMark[];
    expect(marks.map((mark) => mark.detail)).toEqual([{ fetched: 3 }]);
  });
});
