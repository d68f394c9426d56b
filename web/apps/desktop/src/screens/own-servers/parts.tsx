import { useRef } from 'react';
import { InlineError } from '../../design';
import { useI18n } from '../../i18n';
import { useDispatch } from '../../store/hooks';
import type { FailureKind, OwnServersSlice } from '../../store/slices/own-servers';
import { failureText } from './texts';

/** Two or more tabs switched by click, arrow keys, Home and End; focus follows the selection. */
export function Tabs<V extends string>({
  testId,
  label,
  tabs,
  value,
  onChange,
}: {
  readonly testId: string;
  readonly label: string;
  readonly tabs: readonly (readonly [V, string])[];
  readonly value: V;
  readonly onChange: (value: V) => void;
}) {
  const list = useRef<HTMLDivElement>(null);
  const select = (index: number) => {
    const next = tabs[(index + tabs.length) % tabs.length]![0];
    onChange(next);
    list.current?.querySelector<HTMLElement>(`[data-testid="${testId}.${next}"]`)?.focus();
  };
  const current = tabs.findIndex(([tab]) => tab === value);
  return (
    <div className="ov-tabs" role="tablist" aria-label={label} ref={list}>
      {tabs.map(([tab, text]) => (
        <button
          key={tab}
          type="button"
          role="tab"
          className="ov-tabs__tab"
          data-testid={`${testId}.${tab}`}
          aria-selected={tab === value}
          tabIndex={tab === value ? 0 : -1}
          onClick={() => onChange(tab)}
          onKeyDown={(event) => {
            const moves: Record<string, number> = { ArrowLeft: current - 1, ArrowRight: current + 1, Home: 0, End: tabs.length - 1 };
            if (!(event.key in moves)) return;
            event.preventDefault();
            select(moves[event.key]!);
          }}
        >
          {text}
        </button>
      ))}
    </div>
  );
}

/** The inline action failure of these kinds, when it belongs to this server. */
export function FailureOf({
  slice,
  serverId,
  kinds,
}: {
  readonly slice: OwnServersSlice;
  readonly serverId: string;
  readonly kinds: readonly FailureKind[];
}) {
  const i18n = useI18n();
  const dispatch = useDispatch();
  const failure = slice.actionFailure;
  if (!failure || failure.serverId !== serverId || !kinds.includes(failure.kind)) return null;
  return (
    <InlineError testId={`ownServers.failure.${failure.kind}`} onDismiss={() => dispatch({ type: 'ownServers.actionFailureDismissed' })}>
      {failureText(failure.error, i18n)}
    </InlineError>
  );
}
