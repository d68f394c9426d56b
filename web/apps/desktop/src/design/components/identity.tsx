import { type ReactNode } from 'react';
import { useDocumentTheme } from '../appearance';
import { Icon } from '../icons';

export interface BrandMarkProps {
  readonly size?: number;
}

/** The shield-and-door mark; at 32px and below the door's inner lines are left out. */
export function BrandMark({ size = 28 }: BrandMarkProps) {
  const theme = useDocumentTheme();
  const simplified = size <= 32;
  return (
    <svg
      className="ov-brand-mark"
      data-theme-variant={theme}
      data-simplified={simplified || undefined}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      aria-hidden="true"
    >
      <path d="M12 2l9 3.5V12c0 5.5-3.9 9-9 10-5.1-1-9-4.5-9-10V5.5z" fill="var(--ov-brand-mark)" />
      <path d="M9 18v-7a3 3 0 0 1 6 0v7z" fill="var(--ov-canvas)" />
      {!simplified && <path d="M13.2 14.2h.01" stroke="var(--ov-brand-mark)" strokeWidth={1.2} strokeLinecap="round" />}
    </svg>
  );
}

export function SelfHostedEmblem({ size = 20 }: { readonly size?: number }) {
  return (
    <span className="ov-self-hosted-emblem" style={{ width: size, height: size }}>
      <Icon name="server.rack" size={Math.round(size * 0.7)} />
    </span>
  );
}

export interface MetricChipProps {
  readonly icon: string;
  readonly title: ReactNode;
  readonly value: ReactNode;
  readonly density?: 'detailed' | 'compact';
}

/** The compact form shows no title, but keeps it for screen readers: the chip reads as its title and then its
 *  value, from text alone, so a value that changes every second changes no attribute (an accessible name given
 *  as an attribute would be one more change, and one more update of the accessibility tree, each second). */
export function MetricChip({ icon, title, value, density = 'detailed' }: MetricChipProps) {
  return (
    <span className="ov-metric-chip" data-density={density}>
      <Icon name={icon} className="ov-metric-chip__icon" />
      <span className={density === 'detailed' ? 'ov-metric-chip__title' : 'ov-visually-hidden'}>{title}</span>
      <span className="ov-metric-chip__value">{value}</span>
    </span>
  );
}
