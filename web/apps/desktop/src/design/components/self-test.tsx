import type { CSSProperties, ReactNode } from 'react';
import { IconTile } from './controls';

/** "skipped": the check did not apply (nothing armed to compare against), so neither passed nor failed. */
export type SelfTestState = 'pending' | 'running' | 'passed' | 'failed' | 'skipped';

const SELF_TEST_ICONS: Readonly<Record<SelfTestState, string>> = {
  pending: 'clock',
  running: 'arrow.triangle.2.circlepath',
  passed: 'checkmark.circle.fill',
  failed: 'xmark.circle.fill',
  skipped: 'minus.circle',
};

export function SelfTestRow({
  name,
  state,
  detail,
}: {
  readonly name: ReactNode;
  readonly state: SelfTestState;
  readonly detail?: ReactNode;
}) {
  return (
    <div className="ov-self-test-row" data-state={state}>
      <IconTile icon={SELF_TEST_ICONS[state]} tone={state === 'passed' ? 'protected' : state === 'failed' ? 'danger' : 'neutral'} />
      <span className="ov-self-test-row__name">{name}</span>
      {detail && <span className="ov-self-test-row__detail">{detail}</span>}
    </div>
  );
}

export function SelfTestCard({
  title,
  action,
  children,
}: {
  readonly title: ReactNode;
  readonly action?: ReactNode;
  readonly children?: ReactNode;
}) {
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
