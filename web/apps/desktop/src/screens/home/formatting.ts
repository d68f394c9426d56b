/** A byte count in the locale's number format with a binary unit. */
export function formatBytes(bytes: number, locale: string): string {
  const units = ['B', 'KB', 'MB', 'GB', 'TB'];
  let value = Math.max(0, bytes);
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  const digits = unit === 0 || value >= 100 ? 0 : 1;
  return `${new Intl.NumberFormat(locale, { maximumFractionDigits: digits, minimumFractionDigits: digits }).format(value)} ${units[unit]}`;
}

/** The masking level's text key, or a label of its own; null when there is nothing to name. */
export function maskingLevelName(
  grantedVariantId: string | null,
  grantedLabel: string | null,
  variantsSupported: boolean,
): { key: string } | { label: string } | null {
  if (grantedVariantId === null) return variantsSupported ? { key: 'settings.maskingLevel.baseline' } : null;
  if (grantedVariantId === 'standard') return { key: 'settings.maskingLevel.standard' };
  if (grantedVariantId === 'stealth') return { key: 'settings.maskingLevel.stealth' };
  const label = (grantedLabel ?? grantedVariantId).trim();
  return label === '' ? null : { label };
}
