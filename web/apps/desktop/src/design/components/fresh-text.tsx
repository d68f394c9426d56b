import { useLayoutEffect, useRef } from 'react';

/** A text that changes while the page is otherwise left alone (a clock, a rate), written by hand as a new text
 *  node each time. In this web view a change to a text node's data, which is how React changes a text in place,
 *  sets off a burst of display frames in the host process every time, while a node replaced costs only its
 *  repaint. Keyed text would replace the node too, but React removes the old one as a deletion, whose clean-up it
 *  always leaves to its scheduler: one more task per change (see `boot/immediate.ts`). Setting the text in a layout effect happens before paint, so the box never shows empty. */
export function FreshText({ text }: { readonly text: string }) {
  const element = useRef<HTMLSpanElement>(null);
  useLayoutEffect(() => {
    if (element.current) element.current.textContent = text;
  }, [text]);
  return <span ref={element} />;
}
