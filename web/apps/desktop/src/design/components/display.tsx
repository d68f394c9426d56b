import { useEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import { useTranslate } from '../../i18n/provider';
import { useReducedMotion } from '../appearance';
import { Icon } from '../icons';
import { classNames, motionMs } from '../motion';
import { Button } from './buttons';
import { IconTile } from './controls';
import { AdvisoryNotice } from './feedback';
import { AccentPlate } from './surfaces';

/** Characters that differ from the previous text, and whether the figure went down. */
export function rollChanges(previous: string, next: string): { changed: boolean[]; downward: boolean } {
  const before = Number.parseFloat(previous.replace(/[^\d.-]/g, ''));
  const after = Number.parseFloat(next.replace(/[^\d.-]/g, ''));
  const offset = next.length - previous.length;
  const changed = [...next].map((char, index) => previous[index - offset] !== char);
  return { changed, downward: Number.isFinite(before) && Number.isFinite(after) && after < before };
}

export function NumericRoll({ text }: { readonly text: string }) {
  const reduced = useReducedMotion();
  const previous = useRef(text);
  const [roll, setRoll] = useState<{ changed: boolean[]; downward: boolean; key: number }>({ changed: [], downward: false, key: 0 });
  useEffect(() => {
    if (previous.current === text) return;
    const changes = rollChanges(previous.current, text);
    previous.current = text;
    if (!reduced) setRoll((current) => ({ ...changes, key: current.key + 1 }));
  }, [text, reduced]);
  return (
    <span className="ov-numeric-roll" data-direction={roll.downward ? 'down' : 'up'} aria-label={text}>
      {[...text].map((char, index) => (
        <span key={`${roll.key}.${index}`} aria-hidden="true" className={classNames('ov-numeric-roll__char', roll.changed[index] && 'ov-numeric-roll__char--rolling')}>
          {char}
        </span>
      ))}
    </span>
  );
}

/** Cross-fades from the previous icon to a new name. */
export function IconSwap({ name, size }: { readonly name: string; readonly size?: number | string }) {
  const reduced = useReducedMotion();
  const [shown, setShown] = useState({ current: name, leaving: null as string | null });
  useEffect(() => {
    if (name === shown.current) return undefined;
    if (reduced) {
      setShown({ current: name, leaving: null });
      return undefined;
    }
    setShown((before) => ({ current: name, leaving: before.current }));
    const timer = setTimeout(() => setShown({ current: name, leaving: null }), motionMs('fast', false));
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [name, reduced]);
  return (
    <span className="ov-icon-swap">
      {shown.leaving && <Icon key={`out-${shown.leaving}`} name={shown.leaving} size={size} className="ov-icon-swap__leaving" />}
      <Icon key={`in-${shown.current}`} name={shown.current} size={size} className={shown.leaving ? 'ov-icon-swap__entering' : undefined} />
    </span>
  );
}

export type OutcomeRole = 'success' | 'failure' | 'neutral';

const OUTCOME_GLYPHS: Readonly<Record<OutcomeRole, string>> = { success: 'checkmark', failure: 'xmark', neutral: 'minus' };

export function OutcomeMark({ role, diameter = 96 }: { readonly role: OutcomeRole; readonly diameter?: number }) {
  const radius = diameter / 2 - 3;
  return (
    <span className="ov-outcome-mark" data-role={role} style={{ width: diameter, height: diameter }}>
      {role === 'success' && <span className="ov-outcome-mark__halo" aria-hidden="true" />}
      <svg width={diameter} height={diameter} viewBox={`0 0 ${diameter} ${diameter}`} aria-hidden="true">
        <circle className="ov-outcome-mark__ring" cx={diameter / 2} cy={diameter / 2} r={radius} fill="none" stroke="currentColor" strokeWidth={3} pathLength={1} />
      </svg>
      <Icon name={OUTCOME_GLYPHS[role]} size={Math.round(diameter * 0.3)} className="ov-outcome-mark__glyph" />
    </span>
  );
}

export function OutcomeSummaryRow({ label, value }: { readonly label: ReactNode; readonly value: ReactNode }) {
  return (
    <div className="ov-outcome-summary-row">
      <span className="ov-outcome-summary-row__label">{label}</span>
      <span className="ov-outcome-summary-row__value">{value}</span>
    </div>
  );
}

export function Outcome({ role, title, detail, children }: { readonly role: OutcomeRole; readonly title: ReactNode; readonly detail?: ReactNode; readonly children?: ReactNode }) {
  return (
    <section className="ov-outcome" data-role={role}>
      <OutcomeMark role={role} />
      <h2 className="ov-outcome__title ov-text-title2">{title}</h2>
      {detail && <p className="ov-outcome__detail">{detail}</p>}
      {children && <div className="ov-outcome__summary">{children}</div>}
    </section>
  );
}

export interface ActivityMeterProps {
  readonly title: ReactNode;
  /** The measured figure as text; absent when not measured. */
  readonly figure?: string | null;
  /** The bar's share, 0 to 1. */
  readonly share?: number;
  readonly explanation?: ReactNode;
}

export function ActivityMeter({ title, figure, share = 0, explanation }: ActivityMeterProps) {
  const measured = figure !== undefined && figure !== null;
  const width = `${Math.min(1, Math.max(0, Number.isFinite(share) ? share : 0)) * 100}%`;
  return (
    <div className="ov-activity-meter" data-measured={measured || undefined}>
      <div className="ov-activity-meter__header">
        <span className="ov-activity-meter__title">{title}</span>
        {measured && <span className="ov-activity-meter__figure">{figure}</span>}
      </div>
      {measured ? (
        <span className="ov-activity-meter__bar">
          <span className="ov-activity-meter__fill" style={{ width }} />
        </span>
      ) : (
        <span className="ov-activity-meter__explanation">{explanation}</span>
      )}
    </div>
  );
}

export interface TrafficDay {
  readonly label: string;
  readonly down: number;
  readonly up: number;
}

export const TRAFFIC_CHART_HEIGHT = 110;

/** Column heights of the stacked series, in pixels of the plot's height. */
export function trafficColumns(days: readonly TrafficDay[], plotHeight: number): { down: number; up: number }[] {
  // A negative or missing figure draws nothing rather than a broken column.
  const amount = (value: number) => (Number.isFinite(value) && value > 0 ? value : 0);
  const peak = Math.max(0, ...days.map((day) => amount(day.down) + amount(day.up)));
  return days.map((day) => ({
    down: peak === 0 ? 0 : (amount(day.down) / peak) * plotHeight,
    up: peak === 0 ? 0 : (amount(day.up) / peak) * plotHeight,
  }));
}

export function TrafficChart({ days, label }: { readonly days: readonly TrafficDay[]; readonly label?: string }) {
  const axis = 16;
  const plot = TRAFFIC_CHART_HEIGHT - axis;
  const columns = trafficColumns(days, plot);
  const width = Math.max(1, days.length) * 24;
  return (
    <svg className="ov-traffic-chart" width="100%" height={TRAFFIC_CHART_HEIGHT} viewBox={`0 0 ${width} ${TRAFFIC_CHART_HEIGHT}`} preserveAspectRatio="none" role="img" aria-label={label}>
      {[0.25, 0.5, 0.75, 1].map((line) => (
        <line key={line} className="ov-traffic-chart__grid" x1={0} x2={width} y1={plot - plot * line} y2={plot - plot * line} stroke="var(--ov-outline-variant)" strokeWidth={1} />
      ))}
      {columns.map((column, index) => (
        <g key={index}>
          <rect x={index * 24 + 6} width={12} y={plot - column.down} height={column.down} fill="var(--ov-protected)" />
          <rect x={index * 24 + 6} width={12} y={plot - column.down - column.up} height={column.up} fill="var(--ov-accent)" opacity={0.6} />
          <text x={index * 24 + 12} y={TRAFFIC_CHART_HEIGHT - 3} textAnchor="middle" className="ov-traffic-chart__axis" fontSize={10} fill="var(--ov-label-secondary)">
            {days[index]!.label}
          </text>
        </g>
      ))}
    </svg>
  );
}

export interface QrPlateProps {
  /** Rows of dark (true) and light modules. */
  readonly matrix?: readonly (readonly boolean[])[] | null;
  readonly image?: string | null;
  readonly size?: number;
  readonly label?: string;
}

const QUIET_ZONE = 4;

export function QrPlate({ matrix, image, size = 200, label }: QrPlateProps) {
  const t = useTranslate();
  if (matrix && matrix.length > 0) {
    const modules = matrix.length + 2 * QUIET_ZONE;
    let path = '';
    matrix.forEach((row, y) =>
      row.forEach((dark, x) => {
        if (dark) path += `M${x + QUIET_ZONE} ${y + QUIET_ZONE}h1v1h-1z`;
      }),
    );
    return (
      <svg className="ov-qr-plate" width={size} height={size} viewBox={`0 0 ${modules} ${modules}`} shapeRendering="crispEdges" role="img" aria-label={label}>
        <rect width={modules} height={modules} fill="#fff" />
        <path d={path} fill="#000" />
      </svg>
    );
  }
  if (image) return <img className="ov-qr-plate" src={image} width={size} height={size} alt={label ?? ''} />;
  return (
    <div className="ov-qr-plate ov-qr-plate--unavailable" style={{ width: size, height: size }}>
      {t('common.qrUnavailable')}
    </div>
  );
}

export interface AppearanceTileProps {
  readonly testId: string;
  readonly choice: 'system' | 'light' | 'dark';
  readonly label: ReactNode;
  readonly selected: boolean;
  readonly onSelect: () => void;
}

export function AppearanceTile({ testId, choice, label, selected, onSelect }: AppearanceTileProps) {
  return (
    <button type="button" className="ov-appearance-tile" data-choice={choice} data-testid={testId} role="radio" aria-checked={selected} onClick={onSelect}>
      <span className="ov-appearance-tile__preview" aria-hidden="true">
        {choice === 'system' ? (
          <>
            <span className="ov-appearance-tile__half" data-theme="light" />
            <span className="ov-appearance-tile__half ov-appearance-tile__half--dark" data-theme="dark" />
          </>
        ) : (
          <span className="ov-appearance-tile__half" data-theme={choice} />
        )}
      </span>
      <span className="ov-appearance-tile__label">{label}</span>
    </button>
  );
}

export interface SignInInvitationProps {
  readonly testId: string;
  readonly icon?: string;
  readonly title: ReactNode;
  readonly detail?: ReactNode;
  readonly actionLabel: ReactNode;
  readonly onAction: () => void;
}

export function SignInInvitation({ testId, icon = 'person.crop.circle', title, detail, actionLabel, onAction }: SignInInvitationProps) {
  return (
    <div className="ov-sign-in-invitation">
      <AccentPlate>
        <Icon name={icon} size={32} />
        <div className="ov-sign-in-invitation__title ov-text-headline">{title}</div>
        {detail && <div className="ov-sign-in-invitation__detail">{detail}</div>}
        <Button testId={testId} block onClick={onAction}>
          {actionLabel}
        </Button>
      </AccentPlate>
    </div>
  );
}

export function FavoriteLimitBanner({ title, children }: { readonly title?: ReactNode; readonly children?: ReactNode }) {
  return (
    <div className="ov-favorite-limit-banner">
      <AdvisoryNotice tone="warning" icon="star.fill" title={title}>
        {children}
      </AdvisoryNotice>
    </div>
  );
}

export type SelfTestState = 'pending' | 'running' | 'passed' | 'failed';

const SELF_TEST_ICONS: Readonly<Record<SelfTestState, string>> = {
  pending: 'clock',
  running: 'arrow.triangle.2.circlepath',
  passed: 'checkmark.circle.fill',
  failed: 'xmark.circle.fill',
};

export function SelfTestRow({ name, state, detail }: { readonly name: ReactNode; readonly state: SelfTestState; readonly detail?: ReactNode }) {
  return (
    <div className="ov-self-test-row" data-state={state}>
      <IconTile icon={SELF_TEST_ICONS[state]} tone={state === 'passed' ? 'protected' : state === 'failed' ? 'danger' : 'neutral'} />
      <span className="ov-self-test-row__name">{name}</span>
      {detail && <span className="ov-self-test-row__detail">{detail}</span>}
    </div>
  );
}

export function SelfTestCard({ title, action, children }: { readonly title: ReactNode; readonly action?: ReactNode; readonly children?: ReactNode }) {
  return (
    <section className="ov-self-test-card">
      <header className="ov-self-test-card__header">
        <span className="ov-self-test-card__title ov-text-headline">{title}</span>
        {action}
      </header>
      <div className="ov-self-test-card__rows" style={{ '--ov-self-test-gap': '8px' } as CSSProperties}>
        {children}
      </div>
    </section>
  );
}
