import { createElement, useMemo, type CSSProperties, type ElementType, type ReactNode } from 'react';
import { Icon } from '../icons';
import { classNames } from '../motion';
import { deepSpaceStars, type Star } from '../stars';

export type GlassShape = 'rounded' | 'capsule' | 'circle';

export interface GlassProps {
  readonly shape?: GlassShape;
  readonly radius?: number;
  readonly depth?: 'regular' | 'clear';
  readonly interactive?: boolean;
  readonly as?: ElementType;
  readonly className?: string;
  readonly style?: CSSProperties;
  readonly children?: ReactNode;
  readonly [attribute: `data-${string}`]: string | undefined;
}

export function Glass({
  shape = 'rounded',
  radius = 24,
  depth = 'regular',
  interactive = false,
  as = 'div',
  className,
  style,
  children,
  ...data
}: GlassProps) {
  return createElement(
    as,
    {
      ...data,
      className: classNames('ov-glass', className),
      'data-shape': shape,
      'data-depth': depth,
      'data-interactive': interactive ? 'true' : undefined,
      style: { '--ov-glass-radius': `${radius}px`, ...style } as CSSProperties,
    },
    children,
  );
}

export function AccentPlate({ radius = 24, children }: { readonly radius?: number; readonly children?: ReactNode }) {
  return (
    <Glass className="ov-accent-plate" radius={radius}>
      {children}
    </Glass>
  );
}

export interface SettingsSectionCardProps {
  readonly icon: string;
  readonly title: ReactNode;
  readonly action?: ReactNode;
  readonly children?: ReactNode;
}

export function SettingsSectionCard({ icon, title, action, children }: SettingsSectionCardProps) {
  return (
    <Glass as="section" className="ov-settings-section-card" radius={24}>
      <header className="ov-settings-section-card__header">
        <Icon name={icon} className="ov-settings-section-card__icon" />
        <h2 className="ov-settings-section-card__title ov-text-headline">{title}</h2>
        {action && <div className="ov-settings-section-card__action">{action}</div>}
      </header>
      <div className="ov-settings-section-card__body">{children}</div>
    </Glass>
  );
}

/** Fades in after `step` stagger durations; the durations are zero under reduced motion. */
export function Appearing({ step = 0, children }: { readonly step?: number; readonly children?: ReactNode }) {
  return (
    <div className="ov-appearing" style={{ '--ov-appearing-step': step } as CSSProperties}>
      {children}
    </div>
  );
}

function StarField({
  stars,
  className,
  children,
}: {
  readonly stars: readonly Star[];
  readonly className: string;
  readonly children?: ReactNode;
}) {
  return (
    <div className={className}>
      <svg className={`${className}__stars`} width="100%" height="100%" aria-hidden="true">
        {stars.map((star, index) => (
          <circle
            key={index}
            cx={`${star.x * 100}%`}
            cy={`${star.y * 100}%`}
            r={star.radius}
            opacity={star.opacity}
            fill="var(--ov-star-point)"
          />
        ))}
      </svg>
      {children}
    </div>
  );
}

export function DeepSpace({ children }: { readonly children?: ReactNode }) {
  const stars = useMemo(deepSpaceStars, []);
  return (
    <StarField stars={stars} className="ov-deep-space">
      {children}
    </StarField>
  );
}
