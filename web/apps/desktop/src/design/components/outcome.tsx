import type { ReactNode } from 'react';
import { Icon } from '../icons';

export type OutcomeRole = 'success' | 'failure' | 'neutral';

const OUTCOME_GLYPHS: Readonly<Record<OutcomeRole, string>> = { success: 'checkmark', failure: 'xmark', neutral: 'minus' };

export function OutcomeMark({ role, diameter = 96 }: { readonly role: OutcomeRole; readonly diameter?: number }) {
  const radius = diameter / 2 - 3;
  return (
    <span className="ov-outcome-mark" data-role={role} style={{ width: diameter, height: diameter }}>
      {role === 'success' && <span className="ov-outcome-mark__halo" aria-hidden="true" />}
      <svg width={diameter} height={diameter} viewBox={`0 0 ${diameter} ${diameter}`} aria-hidden="true">
        <circle
          className="ov-outcome-mark__ring"
          cx={diameter / 2}
          cy={diameter / 2}
          r={radius}
          fill="none"
          stroke="currentColor"
          strokeWidth={3}
          pathLength={1}
        />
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

export function Outcome({
  role,
  title,
  detail,
  children,
}: {
  readonly role: OutcomeRole;
  readonly title: ReactNode;
  readonly detail?: ReactNode;
  readonly children?: ReactNode;
}) {
  return (
    <section className="ov-outcome" data-role={role}>
      <OutcomeMark role={role} />
      <h2 className="ov-outcome__title ov-text-title2">{title}</h2>
      {detail && <p className="ov-outcome__detail">{detail}</p>}
      {children && <div className="ov-outcome__summary">{children}</div>}
    </section>
  );
}
