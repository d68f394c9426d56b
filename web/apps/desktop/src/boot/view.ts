export type WindowView = { readonly kind: 'main' } | { readonly kind: 'support'; readonly threadId: string };

export type PageView = WindowView | { readonly kind: 'trayPanel' };

const SUPPORT_LABEL = /^support-([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})$/;

/** The view a window shows, from its label; anything unrecognised gets the application shell. */
export function viewForLabel(label: string): PageView {
  if (label === 'tray-panel') return { kind: 'trayPanel' };
  const support = SUPPORT_LABEL.exec(label);
  if (support) return { kind: 'support', threadId: support[1]! };
  return { kind: 'main' };
}
