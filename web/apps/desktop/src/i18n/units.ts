// Locale-aware names and amounts that several screens and the tray show alike.

/** A region's name in the locale from its two-letter code; null without a code or for one the platform refuses. */
export function regionName(code: string | null | undefined, locale: string): string | null {
  if (!code) return null;
  try {
    return new Intl.DisplayNames([locale], { type: 'region' }).of(code.toUpperCase()) ?? null;
  } catch {
    return null;
  }
}

const BYTE_UNITS: readonly (readonly [string, number, number])[] = [
  ['petabyte', 1e15, 2],
  ['terabyte', 1e12, 2],
  ['gigabyte', 1e9, 2],
  ['megabyte', 1e6, 1],
];

// Building a formatter costs far more than using one, and the traffic line and the tray show amounts every second.
const byteFormats = new Map<string, Intl.NumberFormat>();

function byteFormat(locale: string, unit: string, unitDisplay: 'long' | 'short', digits: number): Intl.NumberFormat {
  const key = `${locale}|${unit}|${unitDisplay}|${digits}`;
  let format = byteFormats.get(key);
  if (!format) {
    format = new Intl.NumberFormat(locale, { style: 'unit', unit, unitDisplay, maximumFractionDigits: digits });
    byteFormats.set(key, format);
  }
  return format;
}

/** A byte amount in the largest decimal unit not above it, kilobytes at least; a few bytes in bytes. */
export function byteAmount(value: number, locale: string): string {
  const bytes = Number.isFinite(value) && value > 0 ? Math.trunc(value) : 0;
  if (bytes > 0 && bytes < 1000) return byteFormat(locale, 'byte', 'long', 0).format(bytes);
  const [unit, size, digits] = BYTE_UNITS.find(([, size]) => bytes >= size) ?? ['kilobyte', 1000, 0];
  return byteFormat(locale, unit, 'short', digits).format(bytes / size);
}
