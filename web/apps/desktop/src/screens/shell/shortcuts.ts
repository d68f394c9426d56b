import type { Tab } from '../../store/shell/routes';

export type Shortcut =
  | { readonly kind: 'quit' }
  | { readonly kind: 'escape' }
  | { readonly kind: 'nextZone' }
  | { readonly kind: 'selectTab'; readonly tab: Tab }
  | { readonly kind: 'openPicker' };

export interface ShortcutContext {
  readonly confirmationOpen: boolean;
  readonly contentReachable: boolean;
  /** Whether the focus is in a field where Ctrl+F belongs to the text. */
  readonly typing: boolean;
}

export interface KeyPress {
  readonly key: string;
  readonly code: string;
  readonly ctrlKey: boolean;
  readonly altKey: boolean;
}

const TAB_BY_DIGIT: readonly Tab[] = ['home', 'locations', 'devices', 'support', 'settings'];

function digitOf(press: KeyPress): number | null {
  const match = /^(?:Digit|Numpad)([1-5])$/.exec(press.code) ?? /^([1-5])$/.exec(press.key);
  return match ? Number(match[1]) : null;
}

/** The window-wide shortcut a key press stands for, or null when it is not one. */
export function shortcutFor(press: KeyPress, context: ShortcutContext): Shortcut | null {
  const ctrl = press.ctrlKey && !press.altKey;
  const quit = ctrl && press.key.toLowerCase() === 'q' ? ({ kind: 'quit' } as const) : null;
  if (context.confirmationOpen) return quit;
  if (press.key === 'Escape' && !press.ctrlKey) return { kind: 'escape' };
  if (press.key === 'F6' && !press.ctrlKey) return { kind: 'nextZone' };
  if (!context.contentReachable) return quit;
  if (quit) return quit;
  if (!ctrl) return null;
  const digit = digitOf(press);
  if (digit !== null) return { kind: 'selectTab', tab: TAB_BY_DIGIT[digit - 1]! };
  const key = press.key.toLowerCase();
  if (key === 'l' || (key === 'f' && !context.typing)) return { kind: 'openPicker' };
  if (key === ',') return { kind: 'selectTab', tab: 'settings' };
  return null;
}

const NON_TEXT_INPUTS: ReadonlySet<string> = new Set(['button', 'checkbox', 'radio', 'range', 'submit', 'reset', 'file']);

export function isTextField(element: Element | null): boolean {
  if (!element) return false;
  if (element instanceof HTMLTextAreaElement) return true;
  if (element instanceof HTMLInputElement) return !NON_TEXT_INPUTS.has(element.type);
  return element instanceof HTMLElement && element.isContentEditable;
}
