/** A first screen that a test shows when it says so, where the set-up shows the page's own for every test. */
export function heldFirstScreen() {
  let show = () => {};
  const shown = new Promise<void>((resolve) => (show = resolve));
  return { shown, show: () => show() };
}
