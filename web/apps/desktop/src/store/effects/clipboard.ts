/** Writes text to the page's clipboard; a page without one fails with its own text. */
export async function writeClipboard(text: string): Promise<void> {
  const clipboard = (globalThis.navigator as Navigator | undefined)?.clipboard;
  if (!clipboard?.writeText) throw new Error('буфер обмена недоступен');
  await clipboard.writeText(text);
}
