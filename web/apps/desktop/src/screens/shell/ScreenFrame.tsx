import { useRef, type ReactNode } from 'react';
import { Icon, SkeletonRows } from '../../design';
import { useTranslate } from '../../i18n';
import { ScrollIndicator } from './scroll-indicator';

export interface ScreenFrameProps {
  readonly testId: string;
  readonly title: ReactNode;
  readonly subtitle?: ReactNode;
  readonly trailing?: ReactNode;
  readonly onBack?: () => void;
  readonly overlay?: ReactNode;
  readonly unavailable?: boolean;
  readonly children?: ReactNode;
}

/** The frame every screen of the main window sits in: a header to move the window by and a scrolling body. */
export function ScreenFrame({ testId, title, subtitle, trailing, onBack, overlay, unavailable, children }: ScreenFrameProps) {
  const t = useTranslate();
  const body = useRef<HTMLDivElement>(null);
  return (
    <section
      className="ov-screen"
      data-testid={testId}
      data-unavailable={unavailable ? 'true' : undefined}
      aria-labelledby={`${testId}.title`}
    >
      <header className="ov-screen__header" data-drag-region="true">
        {onBack && (
          <button type="button" className="ov-screen__back" data-testid={`${testId}.back`} aria-label={t('auth.back')} onClick={onBack}>
            <Icon name="chevron.backward" />
          </button>
        )}
        <div className="ov-screen__titles">
          <h1 id={`${testId}.title`} className="ov-screen__title">
            {title}
          </h1>
          {subtitle && <p className="ov-screen__subtitle">{subtitle}</p>}
        </div>
        {trailing && <div className="ov-screen__trailing">{trailing}</div>}
      </header>
      <div className="ov-screen__scroller">
        <div ref={body} className="ov-screen__body">
          {children}
        </div>
        <ScrollIndicator body={body} />
      </div>
      {overlay}
    </section>
  );
}

/** Skeleton rows standing in for a screen's data while it loads. */
export function Placeholder({ count = 4 }: { readonly count?: number }) {
  const t = useTranslate();
  return (
    <div className="ov-placeholder" role="status" aria-label={t('common.loading')}>
      <SkeletonRows count={count} />
    </div>
  );
}
