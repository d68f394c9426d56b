import { useEffect, useRef, type RefObject } from 'react';

/** Escape pressed inside the element calls `onEscape` and goes no further, so only the innermost layer closes. */
export function useEscape<E extends HTMLElement>(onEscape: () => void): RefObject<E | null> {
  const element = useRef<E>(null);
  const handler = useRef(onEscape);
  handler.current = onEscape;
  useEffect(() => {
    const node = element.current;
    if (!node) return undefined;
    const listener = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.defaultPrevented) return;
      event.preventDefault();
      event.stopPropagation();
      handler.current();
    };
    node.addEventListener('keydown', listener);
    return () => node.removeEventListener('keydown', listener);
  });
  return element;
}
