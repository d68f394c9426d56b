/** The QR matrix of a shown code when it is a whole, valid one (a QR symbol is 21 to 177 modules, in steps of 4). */
export function qrMatrix(size: number, modules: string): boolean[][] | null {
  if (!Number.isInteger(size) || size < 21 || size > 177 || (size - 17) % 4 !== 0) return null;
  if (modules.length !== size * size || !/^[01]*$/.test(modules)) return null;
  return Array.from({ length: size }, (_, row) => Array.from({ length: size }, (_, column) => modules[row * size + column] === '1'));
}
