/** Whether this runtime can draw the live globe at all; without it the home screen shows no globe. */
export function globeSupported(): boolean {
  return typeof WebGL2RenderingContext !== 'undefined' && typeof ResizeObserver !== 'undefined';
}
