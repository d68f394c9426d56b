/**
 * A QR matrix (of a share, a sign-in code or a server document) as rows of dark modules, or null when it is not
 * a QR symbol: the size must be an integer from 21 to 177 in steps of 4 and the text exactly size² characters of
 * "0" and "1".
 */
export function qrRows(size: unknown, modules: unknown): boolean[][] | null {
  if (typeof size !== 'number' || !Number.isInteger(size) || size < 21 || size > 177 || (size - 21) % 4 !== 0) return null;
  if (typeof modules !== 'string' || modules.length !== size * size || !/^[01]*$/.test(modules)) return null;
  const rows: boolean[][] = [];
  for (let y = 0; y < size; y += 1) rows.push([...modules.slice(y * size, (y + 1) * size)].map((c) => c === '1'));
  return rows;
}
