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
  const ownText = [...element.childNodes].filter(
    (child) => child.nodeType === Node.TEXT_NODE && (child.textContent ?? '').trim() !== '',
  );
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
