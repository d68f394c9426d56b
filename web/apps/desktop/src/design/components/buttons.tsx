import { useEffect, useState, type ButtonHTMLAttributes, type ReactNode } from 'react';
import { useTranslate } from '../../i18n/provider';
import { Icon } from '../icons';
import { classNames, useInterval, useMounted } from '../motion';

export type ButtonTier = 'primary' | 'secondary' | 'tertiary';
export type ButtonEmphasis = 'neutral' | 'accent' | 'danger';

export interface ButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, 'className'> {
  readonly testId: string;
  readonly tier?: ButtonTier;
  /** For tertiary buttons. */
  readonly emphasis?: ButtonEmphasis;
  /** Fills the width. */
  readonly block?: boolean;
  readonly icon?: string;
  readonly className?: string;
  readonly children?: ReactNode;
}

export function Button({
  testId,
  tier = 'primary',
  emphasis = 'neutral',
  block = false,
  icon,
  className,
  type = 'button',
  children,
  ...rest
}: ButtonProps) {
  return (
    <button
      {...rest}
      type={type}
      data-testid={testId}
      data-tier={tier}
      data-emphasis={tier === 'tertiary' ? emphasis : undefined}
      className={classNames('ov-button', `ov-button--${tier}`, block && 'ov-button--block', className)}
    >
      {icon && <Icon name={icon} className="ov-button__icon" />}
      {children !== undefined && <span className="ov-button__label">{children}</span>}
    </button>
  );
}

export type CopyRetention = 'standard' | 'ephemeral';

export interface CopyButtonProps {
  readonly testId: string;
  readonly text: string;
  /** Puts the text on the clipboard; a rejection leaves the button as it was. */
  readonly write: (text: string, retention: CopyRetention) => Promise<unknown> | unknown;
  readonly retention?: CopyRetention;
  readonly label?: string;
  /** Said for a moment after a copy; "Copied" unless given. */
  readonly copiedLabel?: string;
  readonly disabled?: boolean;
}

export const COPIED_FEEDBACK_MS = 2000;

export function CopyButton({ testId, text, write, retention = 'standard', label, copiedLabel, disabled }: CopyButtonProps) {
  const t = useTranslate();
  // Each successful copy gets a number so that a second copy restarts the feedback time.
  const [copied, setCopied] = useState(0);
  const mounted = useMounted();
  useEffect(() => {
    if (copied === 0) return undefined;
    const timer = setTimeout(() => setCopied(0), COPIED_FEEDBACK_MS);
    return () => clearTimeout(timer);
  }, [copied]);

  const copy = async () => {
    try {
      await write(text, retention);
    } catch {
      return;
    }
    if (mounted.current) setCopied((count) => count + 1);
  };

  const shown = copied > 0;
  return (
    <button
      type="button"
      className="ov-copy-button"
      data-testid={testId}
      data-copied={shown || undefined}
      disabled={disabled}
      onClick={() => void copy()}
    >
      <Icon name={shown ? 'checkmark' : 'square.on.square'} className="ov-copy-button__icon" />
      <span className="ov-copy-button__label" aria-live="polite">
        {shown ? (copiedLabel ?? t('common.copied')) : (label ?? t('common.copy'))}
      </span>
    </button>
  );
}

export const REFRESH_MIN_SPIN_MS = 800;

export interface RefreshButtonProps {
  readonly testId: string;
  readonly onRefresh: () => Promise<unknown> | unknown;
  /** While the clock is before this moment (milliseconds since the epoch) presses are refused
   *  and the remaining seconds are shown. */
  readonly limitedUntil?: number | null;
  readonly now?: () => number;
  readonly label?: string;
  readonly disabled?: boolean;
  /** While limited: why, and when it can be pressed again, in place of the bare countdown. */
  readonly limitTexts?: { readonly reason: string; readonly availableIn: (seconds: number) => string };
}

export function RefreshButton({ testId, onRefresh, limitedUntil, now = Date.now, label, disabled, limitTexts }: RefreshButtonProps) {
  const t = useTranslate();
  const [spinning, setSpinning] = useState(false);
  const [, setTick] = useState(0);
  const mounted = useMounted();

  const remainingMs = limitedUntil ? limitedUntil - now() : 0;
  const limited = remainingMs > 0;
  useInterval(() => setTick((tick) => tick + 1), 1000, limited);

  const press = async () => {
    if (spinning || limited || disabled) return;
    setSpinning(true);
    const minimum = new Promise((resolve) => setTimeout(resolve, REFRESH_MIN_SPIN_MS));
    try {
      await Promise.all([
        Promise.resolve()
          .then(onRefresh)
          .catch(() => undefined),
        minimum,
      ]);
    } finally {
      if (mounted.current) setSpinning(false);
    }
  };

  const seconds = Math.ceil(remainingMs / 1000);
  const name = label ?? t('common.refresh');
  const limitNote = limited && limitTexts ? `${limitTexts.reason}. ${limitTexts.availableIn(seconds)}` : null;
  return (
    <button
      type="button"
      className="ov-refresh-button"
      data-testid={testId}
      data-spinning={spinning || undefined}
      aria-busy={spinning}
      aria-label={limitNote ? `${name}: ${limitNote}` : name}
      title={limitNote ?? undefined}
      disabled={disabled || limited}
      onClick={() => void press()}
    >
      <Icon name="arrow.clockwise" className="ov-refresh-button__icon" />
      {limited && (
        <span className="ov-refresh-button__countdown">
          {limitTexts ? limitTexts.availableIn(seconds) : t('common.secondsShort', { p1: seconds })}
        </span>
      )}
    </button>
  );
}
