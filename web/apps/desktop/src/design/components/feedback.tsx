import { type ReactNode } from 'react';
import { useTranslate } from '../../i18n/provider';
import { Icon } from '../icons';
import { classNames } from '../motion';
import { NOTICE_TONE_ICONS } from './notices';

export interface InlineErrorProps {
  readonly testId: string;
  readonly children: ReactNode;
  readonly onDismiss?: () => void;
}

export function InlineError({ testId, children, onDismiss }: InlineErrorProps) {
  const t = useTranslate();
  return (
    <div className="ov-inline-error" role="alert" data-testid={testId}>
      <Icon name="exclamationmark.triangle.fill" className="ov-inline-error__icon" />
      <span className="ov-inline-error__message">{children}</span>
      {onDismiss && (
        <button
          type="button"
          className="ov-inline-error__dismiss"
          data-testid={`${testId}.dismiss`}
          aria-label={t('common.dismiss')}
          onClick={onDismiss}
        >
          <Icon name="xmark" />
        </button>
      )}
    </div>
  );
}

export type AdvisoryTone = 'info' | 'warning' | 'failure' | 'success';

export interface AdvisoryNoticeProps {
  readonly tone?: AdvisoryTone;
  readonly icon?: string;
  readonly title?: ReactNode;
  readonly children?: ReactNode;
  readonly action?: { readonly testId: string; readonly title: ReactNode; readonly perform: () => void };
}

export function AdvisoryNotice({ tone = 'info', icon, title, children, action }: AdvisoryNoticeProps) {
  return (
    <div className="ov-advisory-notice" data-tone={tone}>
      <Icon name={icon ?? NOTICE_TONE_ICONS[tone]} className="ov-advisory-notice__icon" />
      <div className="ov-advisory-notice__text">
        {title && <div className="ov-advisory-notice__title">{title}</div>}
        {children && <div className="ov-advisory-notice__message">{children}</div>}
      </div>
      {action && (
        <button type="button" className="ov-advisory-notice__action" data-testid={action.testId} onClick={action.perform}>
          {action.title}
        </button>
      )}
    </div>
  );
}

export type StatusTone = 'neutral' | 'info' | 'protected' | 'warning' | 'danger';

export function StatusPill({ tone = 'neutral', children }: { readonly tone?: StatusTone; readonly children: ReactNode }) {
  return (
    <span className="ov-status-pill" data-tone={tone}>
      {children}
    </span>
  );
}

export function Spinner({ size = 'regular', label }: { readonly size?: 'small' | 'regular'; readonly label?: string }) {
  const t = useTranslate();
  const px = size === 'small' ? 16 : 20;
  return (
    <span
      className="ov-spinner"
      data-size={size}
      role="status"
      aria-label={label ?? t('common.loading')}
      style={{ width: px, height: px }}
    />
  );
}

export function Skeleton({
  width,
  height,
  round,
}: {
  readonly width?: number | string;
  readonly height?: number | string;
  readonly round?: boolean;
}) {
  return <span className={classNames('ov-skeleton', round && 'ov-skeleton--round')} aria-hidden="true" style={{ width, height }} />;
}

export function SkeletonRows({ count = 4 }: { readonly count?: number }) {
  const t = useTranslate();
  return (
    <div className="ov-skeleton-rows" role="status" aria-label={t('common.loading')}>
      {Array.from({ length: count }, (_, index) => (
        <div key={index} className="ov-skeleton-rows__row">
          <Skeleton width={36} height={36} />
          <div className="ov-skeleton-rows__lines">
            <Skeleton width={142} height={17} />
            <Skeleton width={54} height={12} />
          </div>
        </div>
      ))}
    </div>
  );
}

export function ProgressBar({ fraction, label }: { readonly fraction?: number | null; readonly label?: string }) {
  const known = fraction !== undefined && fraction !== null && Number.isFinite(fraction);
  const value = known ? Math.min(1, Math.max(0, fraction)) : null;
  return (
    <div
      className="ov-progress-bar"
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={value === null ? undefined : Math.round(value * 100)}
      data-indeterminate={value === null || undefined}
    >
      <span className="ov-progress-bar__fill" style={value === null ? undefined : { width: `${value * 100}%` }} />
    </div>
  );
}
