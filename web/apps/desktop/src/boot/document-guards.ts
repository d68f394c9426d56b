const KEYBOARD_KEYS = new Set(['Tab', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Home', 'End', 'F6']);

/** Keeps "data-modality" saying whether the user last moved focus with the keyboard or a pointer. */
export function trackInputModality(doc: Document = document): () => void {
  const root = doc.documentElement;
  const set = (modality: 'keyboard' | 'pointer') => {
    if (root.getAttribute('data-modality') !== modality) root.setAttribute('data-modality', modality);
  };
  set('pointer');
  const onKey = (event: KeyboardEvent) => {
    if (KEYBOARD_KEYS.has(event.key)) set('keyboard');
  };
  const onPointer = () => set('pointer');
  doc.addEventListener('keydown', onKey, true);
  doc.addEventListener('pointerdown', onPointer, true);
  return () => {
    doc.removeEventListener('keydown', onKey, true);
    doc.removeEventListener('pointerdown', onPointer, true);
  };
}

function isEditable(target: Element): boolean {
  return target.closest('input, textarea, [contenteditable=""], [contenteditable="true"]') !== null;
}

// Pointer events target elements, never text, so "inside the selection" means: some text of the element itself
// is selected. Its ancestors, whose own text is not, keep the guard.
function isInSelection(doc: Document, element: Element): boolean {
  const selection = doc.getSelection();
  if (!selection || selection.isCollapsed || selection.toString() === '') return false;
  const ownText = [...element.childNodes].filter((child) => child.nodeType === Node.TEXT_NODE && (child.textContent ?? '').trim() !== '');
  for (let index = 0; index < selection.rangeCount; index += 1) {
    const range = selection.getRangeAt(index);
    if (ownText.some((text) => range.intersectsNode(text))) return true;
  }
  return false;
}

/**
 * The browser's own context menu (reload, back, developer tools) makes no sense in a desktop window; it stays only where
 * it edits or copies text.
 */
export function guardContextMenu(doc: Document = document): () => void {
  const onContextMenu = (event: MouseEvent) => {
    const target = event.target;
    const element = target instanceof Element ? target : target instanceof Node ? target.parentElement : null;
    if (element && (isEditable(element) || isInSelection(doc, element))) return;
    event.preventDefault();
  };
  doc.addEventListener('contextmenu', onContextMenu);
  return () => doc.removeEventListener('contextmenu', onContextMenu);
}

// A press on any of these inside a drag region is the control's own, never a drag.
const PRESSABLE =
  'a[href], button, input, select, textarea, label, summary, [contenteditable=""], [contenteditable="true"], ' +
  '[role="button"], [role="link"], [role="switch"], [role="checkbox"], [role="radio"], [role="slider"], ' +
  '[role="tab"], [role="menuitem"], [role="option"], [tabindex]:not([tabindex="-1"])';

export interface DragWindow {
  windowStartDragging(): Promise<void>;
  windowInternalToggleMaximize(): Promise<void>;
}

/**
 * The window has no frame of its own: a primary-button press on an element marked "data-drag-region" (or on
 * a plain part inside it) lets the window follow the pointer, and a double click there toggles maximize.
 * "data-drag-region" = "false" marks a part that does not drag.
 */
export function followDragRegions(doc: Document, window: DragWindow): () => void {
  const onMouseDown = (event: MouseEvent) => {
    if (event.button !== 0) return;
    const target = event.target instanceof Element ? event.target : null;
    const region = target?.closest('[data-drag-region]');
    if (!target || !region || region.getAttribute('data-drag-region') === 'false') return;
    if (target.closest(PRESSABLE)) return;
    // No text selection or focus change starts under a press that moves the window.
    event.preventDefault();
    const done = event.detail === 2 ? window.windowInternalToggleMaximize() : window.windowStartDragging();
    // A window that cannot be moved or maximized just stays where it is.
    done.catch(() => undefined);
  };
  doc.addEventListener('mousedown', onMouseDown);
  return () => doc.removeEventListener('mousedown', onMouseDown);
}
