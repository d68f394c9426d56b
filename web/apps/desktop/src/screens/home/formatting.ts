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
