import { Fragment } from 'react';

/** A text that changes while the page is otherwise left alone (a clock, a rate). Each new text is a new text
 *  node: in this web view a change to a text node's data, which is how React changes a text in place, sets off
 *  a burst of display frames in the host process every time, while a node replaced costs only its repaint. */
export function FreshText({ text }: { readonly text: string }) {
  return <Fragment key={text}>{text}</Fragment>;
}
