import { useId, useRef, type ReactNode } from 'react';
import { classNames, useModalLayer } from '../../design';

export interface ModalFrameProps {
  readonly testId: string;
  /** Gates are alert dialogs over their own scrim; dialogs sit on the modal scrim. */
  readonly kind: 'dialog' | 'gate';
  readonly title: ReactNode;
  readonly message?: ReactNode;
  readonly onEscape?: () => void;
  readonly className?: string;
  readonly children?: ReactNode;
}

/** A modal layer with its title and message named for assistive technology; the focus starts on the
 *  element marked "data-autofocus" and returns where it was when the layer goes. */
export function ModalFrame({ testId, kind, title, message, onEscape, className, children }: ModalFrameProps) {
  const panel = useRef<HTMLDivElement>(null);
  const titleId = useId();
  const messageId = useId();
  useModalLayer(panel, true, { onEscape });
  return (
    <div className={`ov-modal__scrim ov-modal__scrim--${kind}`}>
      <div
        ref={panel}
        className={classNames('ov-modal', `ov-modal--${kind}`, className)}
        role={kind === 'gate' ? 'alertdialog' : 'dialog'}
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={message ? messageId : undefined}
        tabIndex={-1}
        data-testid={testId}
      >
        <h2 id={titleId} className="ov-modal__title ov-text-headline">
          {title}
        </h2>
        {message && (
          <div id={messageId} className="ov-modal__message">
            {message}
          </div>
        )}
        {children}
      </div>
    </div>
  );
}
