import { useEffect, useRef, type RefObject } from 'react';

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

export function focusables(within: HTMLElement): HTMLElement[] {
  return [...within.querySelectorAll<HTMLElement>(FOCUSABLE)];
}

/** Keeps Tab and Shift+Tab going round the layer's own controls. */
function wrapTab(layer: HTMLElement, event: KeyboardEvent): void {
  const all = focusables(layer);
  const active = layer.ownerDocument.activeElement;
  const first = all[0];
  const last = all[all.length - 1];
  if (!first || !last) {
    event.preventDefault();
  } else if (event.shiftKey && (active === first || active === layer)) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && active === last) {
    event.preventDefault();
    first.focus();
  }
}

/** The open modal layers (sheets, dialogs, gates), the top one last: only it holds the focus and answers Escape. */
const openLayers: object[] = [];

// The element that last gave up the focus, per document: a layer whose content takes the focus before the
// layer itself starts (a search field focusing itself on mount) still knows what opened it.
const lastBlurred = new WeakMap<Document, HTMLElement>();
const watched = new WeakSet<Document>();
function watchBlur(doc: Document): void {
  if (watched.has(doc)) return;
  watched.add(doc);
  doc.addEventListener('focusout', (event) => {
    if (event.target instanceof HTMLElement) lastBlurred.set(doc, event.target);
  });
}
if (typeof document !== 'undefined') watchBlur(document);

export interface ModalLayerOptions {
  /** Where the first focus goes: the "data-autofocus" element inside, else the first control of this element. */
  readonly initialFocus?: RefObject<HTMLElement | null>;
  /** Escape on the top layer; absent, Escape does nothing there. */
  readonly onEscape?: () => void;
}

/** Makes an element a modal layer while open: the focus moves in, Tab stays inside, one Escape reaches
 *  only the top layer, and the focus goes back where it was when the layer closes. */
export function useModalLayer(
  element: RefObject<HTMLElement | null>,
  open: boolean,
  { initialFocus, onEscape }: ModalLayerOptions = {},
): void {
  const latestEscape = useRef(onEscape);
  useEffect(() => {
    latestEscape.current = onEscape;
  });
  useEffect(() => {
    const layer = element.current;
    if (!open || !layer) return undefined;
    const doc = layer.ownerDocument;
    const me = {};
    const active = doc.activeElement as HTMLElement | null;
    const opener = active && layer.contains(active) ? (lastBlurred.get(doc) ?? null) : active;
    openLayers.push(me);
    const isTop = () => openLayers.at(-1) === me;
    const focusInside = () => {
      const start = initialFocus?.current ?? layer;
      (layer.querySelector<HTMLElement>('[data-autofocus]:not([disabled])') ?? focusables(start)[0] ?? layer).focus();
    };
    focusInside();
    const keepFocus = (event: FocusEvent) => {
      if (isTop() && !layer.contains(event.target as Node | null)) focusInside();
    };
    const onKeyDown = (event: KeyboardEvent) => {
      // Only the top layer answers; a control inside that used the key (a menu closing on Escape) keeps it.
      if (!isTop() || event.defaultPrevented) return;
      if (event.key === 'Escape') {
        event.preventDefault();
        latestEscape.current?.();
      } else if (event.key === 'Tab') {
        wrapTab(layer, event);
      }
    };
    doc.addEventListener('focusin', keepFocus);
    doc.addEventListener('keydown', onKeyDown);
    return () => {
      doc.removeEventListener('focusin', keepFocus);
      doc.removeEventListener('keydown', onKeyDown);
      openLayers.splice(openLayers.indexOf(me), 1);
      if (opener?.isConnected) opener.focus();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);
}
