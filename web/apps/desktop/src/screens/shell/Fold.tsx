import { useId, type ReactNode } from 'react';
import { Glass, Icon } from '../../design';

export interface FoldProps {
  readonly testId: string;
  readonly open: boolean;
  readonly onToggle: (open: boolean) => void;
  readonly icon?: string;
  readonly title: ReactNode;
  readonly detail?: ReactNode;
  readonly children?: ReactNode;
}

/** A card that folds: its head is the toggle, the body is there only while open. */
export function Fold({ testId, open, onToggle, icon, title, detail, children }: FoldProps) {
  const body = useId();
  return (
    <Glass as="section" className="ov-fold" radius={20} data-testid={testId} data-open={open ? 'true' : undefined}>
      <button
        type="button"
        className="ov-fold__toggle"
        data-testid={`${testId}.toggle`}
        aria-expanded={open}
        aria-controls={body}
        onClick={() => onToggle(!open)}
      >
        {icon && <Icon name={icon} size={18} />}
        <span className="ov-fold__titles">
          <span className="ov-fold__title">{title}</span>
          {detail && <span className="ov-fold__detail">{detail}</span>}
        </span>
        <Icon name={open ? 'chevron.up' : 'chevron.down'} />
      </button>
      {open && (
        <div id={body} className="ov-fold__body">
          {children}
        </div>
      )}
    </Glass>
  );
}
