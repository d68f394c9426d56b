import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { Button, InlineError } from '../../design';
import { useI18n, useTranslate } from '../../i18n';
import { useDispatch, useSelector } from '../../store/hooks';
import type { AppState } from '../../store/state';
import type { FailureKind, OwnServersSlice } from '../../store/slices/own-servers';
import { failureText } from './texts';

/** Two or more tabs switched by click, arrow keys, Home and End; focus follows the selection. */
export function Tabs<V extends string>({
  testId, label, tabs, value, onChange,
}: {
  readonly testId: string; readonly label: string; readonly tabs: readonly (readonly [V, string])[]; readonly value: V; readonly onChange: (value: V) => void;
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
export function FailureOf({ slice, serverId, kinds }: { readonly slice: OwnServersSlice; readonly serverId: string; readonly kinds: readonly FailureKind[] }) {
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

const selectConfirmation = (state: AppState) => state.shell.confirmation;

/**
 * The confirmation that an own-server action asked the shell for, shown over the window while the shell shows
 * none of its own; it answers only those of own servers.
 */
export function OwnConfirmation() {
  const t = useTranslate();
  const dispatch = useDispatch();
  const confirmation = useSelector(selectConfirmation);
  const layer = useRef<HTMLDivElement>(null);
  const mine = confirmation !== null && String(confirmation.confirm.type).startsWith('ownServers.');
  // Where the shell shows its own confirmation dialog, that one answers and this one stays away.
  const [shown, setShown] = useState(false);
  useLayoutEffect(() => {
    setShown(mine && document.querySelector('[data-testid="confirmation"]') === null);
  }, [mine, confirmation]);
  useEffect(() => {
    if (!shown) return;
    layer.current?.querySelector<HTMLElement>('[data-testid="ownServers.confirmation.cancel"]')?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') dispatch({ type: 'shell.confirmationDismissed' });
    };
    globalThis.addEventListener('keydown', onKey);
    return () => globalThis.removeEventListener('keydown', onKey);
  }, [shown, dispatch]);
  if (!shown || !confirmation) return null;
  // Outside the shell's main area, which is inert while a confirmation is open.
  return createPortal(
    <div className="ov-sheet-layer ov-confirm-layer" data-testid="ownServers.confirmation" ref={layer}>
      <div className="ov-sheet ov-confirm" role="alertdialog" aria-modal="true" aria-labelledby="ownServers.confirmation.title" aria-describedby="ownServers.confirmation.message">
        <h2 id="ownServers.confirmation.title">{t(confirmation.titleKey)}</h2>
        <p id="ownServers.confirmation.message">{t(confirmation.messageKey, confirmation.messageArgs)}</p>
        <div className="ov-own__actions">
          <Button testId="ownServers.confirmation.cancel" tier="secondary" onClick={() => dispatch({ type: 'shell.confirmationDismissed' })}>
            {t('common.cancel')}
          </Button>
          <Button
            testId="ownServers.confirmation.confirm"
            emphasis={confirmation.destructive ? 'danger' : 'accent'}
            onClick={() => dispatch({ type: 'shell.confirmationAccepted' })}
          >
            {t(confirmation.confirmKey)}
          </Button>
        </div>
      </div>
    </div>,
    document.body,
  );
}
