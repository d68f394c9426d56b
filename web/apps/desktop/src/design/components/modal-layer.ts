import { useEffect, useLayoutEffect, useRef, type RefObject } from 'react';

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

/**
 * Everything that Escape may close, in one stack: full views over a screen, modal layers (sheets, dialogs,
 * gates) and fields that close when Escape is pressed inside them. One press closes one layer: the highest in
 * rank (a field inside above a dialog above a view), the latest of equal rank; a field only for a press inside
 * it. What no layer takes goes on to the window's own Escape (leaving a route).
 */
const RANKS = { view: 0, dialog: 1, field: 2 } as const;
type Rank = keyof typeof RANKS;

interface Layer {
  readonly rank: Rank;
  /** The field a press must come from; null for a layer that takes every press. */
  readonly scope: RefObject<HTMLElement | null> | null;
  readonly onEscape: () => void;
  /** Set on modal layers: Tab stays inside, and the focus is kept in, while this is the top one. */
  readonly trap?: (event: KeyboardEvent) => void;
}

const layers: Layer[] = [];

function takes(layer: Layer, target: EventTarget | null): boolean {
  if (layer.scope === null) return true;
  const element = layer.scope.current;
  return element !== null && target instanceof Node && element.contains(target);
}

/** The layer a press at `target` reaches: the highest rank wins, the later of equal rank. */
function topLayer(target: EventTarget | null): Layer | null {
  let top: Layer | null = null;
  for (const layer of layers) if (takes(layer, target) && (top === null || RANKS[layer.rank] >= RANKS[top.rank])) top = layer;
  return top;
}

const topTrap = (): Layer | null => layers.findLast((layer) => layer.trap !== undefined) ?? null;

// One listener for every layer, after the page's own handlers: a control inside that used the key (a menu
// closing on Escape, a search field clearing itself) keeps it.
function onKeyDown(event: KeyboardEvent): void {
  if (event.defaultPrevented) return;
  if (event.key === 'Escape' && !event.ctrlKey) {
    const top = topLayer(event.target);
    if (!top) return;
    event.preventDefault();
    event.stopPropagation();
    top.onEscape();
  } else if (event.key === 'Tab') {
    topTrap()?.trap?.(event);
  }
}

function addLayer(layer: Layer): () => void {
  layers.push(layer);
  if (layers.length === 1) globalThis.document?.addEventListener('keydown', onKeyDown);
  return () => {
    layers.splice(layers.indexOf(layer), 1);
    if (layers.length === 0) globalThis.document?.removeEventListener('keydown', onKeyDown);
  };
}

function useLatest<T>(value: T) {
  const latest = useRef(value);
  // Runs on every render: as a layout effect it costs no scheduler task.
  useLayoutEffect(() => {
    latest.current = value;
  });
  return latest;
}

/** Escape closes this view (one that covers a screen), unless a dialog or a field above it takes the press. */
export function useViewEscape(close: () => void): void {
  const latest = useLatest(close);
  useEffect(() => addLayer({ rank: 'view', scope: null, onEscape: () => latest.current() }), [latest]);
}

/** Escape pressed inside the returned element calls `onEscape` and goes no further (an inline field's cancel). */
export function useFieldEscape<E extends HTMLElement>(onEscape: () => void): RefObject<E | null> {
  const element = useRef<E>(null);
  const latest = useLatest(onEscape);
  useEffect(() => addLayer({ rank: 'field', scope: element, onEscape: () => latest.current() }), [latest]);
  return element;
}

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
  const latestEscape = useLatest(onEscape);
  useEffect(() => {
    const layer = element.current;
    if (!open || !layer) return undefined;
    const doc = layer.ownerDocument;
    const active = doc.activeElement as HTMLElement | null;
    const opener = active && layer.contains(active) ? (lastBlurred.get(doc) ?? null) : active;
    const me: Layer = {
      rank: 'dialog',
      scope: null,
      onEscape: () => latestEscape.current?.(),
      trap: (event) => wrapTab(layer, event),
    };
    const focusInside = () => {
      const start = initialFocus?.current ?? layer;
      (layer.querySelector<HTMLElement>('[data-autofocus]:not([disabled])') ?? focusables(start)[0] ?? layer).focus();
    };
    const removeLayer = addLayer(me);
    focusInside();
    const keepFocus = (event: FocusEvent) => {
      if (topTrap() === me && !layer.contains(event.target as Node | null)) focusInside();
    };
    doc.addEventListener('focusin', keepFocus);
    return () => {
      doc.removeEventListener('focusin', keepFocus);
      removeLayer();
      if (opener?.isConnected) opener.focus();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);
}
