import { useState } from 'react';
import { SkeletonRows, StatusPill } from '../../design';
import { useI18n, useTranslate } from '../../i18n';
import { useDispatch, useSelector } from '../../store/hooks';
import type { AppState } from '../../store/state';
import { SceneAction, SceneCard, SceneCardTop, SceneEmpty, SceneStats } from '../scene/scene';
import { ScreenFrame } from '../shell/ScreenFrame';
import { RefreshAction } from './ProxyList';
import { useErrorText } from '../shell/use-error-text';
import { JOURNAL_CODE_KEYS, journalActionKey, journalCopyText } from './proxy-view';
import './proxies.css';

const selectProxies = (state: AppState) => state.proxies;
const OUTCOMES: Readonly<Record<string, { key: string; tone: 'protected' | 'danger' | 'neutral' }>> = {
  succeeded: { key: 'proxy.journal.outcome.succeeded', tone: 'protected' },
  failed: { key: 'proxy.journal.outcome.failed', tone: 'danger' },
  cancelled: { key: 'proxy.journal.outcome.cancelled', tone: 'neutral' },
};

/** The engine's record of what was done with the proxies, newest first. */
export function ProxyJournalScreen({ onBack }: { readonly onBack: () => void }) {
  const t = useTranslate();
  const i18n = useI18n();
  const dispatch = useDispatch();
  const slice = useSelector(selectProxies);
  const [level, setLevel] = useState<'all' | 'errors'>('all');
  const words = useErrorText();
  if (!slice.supported) {
    return (
      <ScreenFrame testId="settings.proxyJournal" title={t('proxy.journal.title')} onBack={onBack} unavailable>
        <SceneEmpty icon="doc.text.magnifyingglass" title={t('journal.unavailable.title')} detail={t('logs.unavailable')} />
      </ScreenFrame>
    );
  }
  const rows = [...slice.journal].reverse();
  const errors = rows.filter((row) => row.outcome === 'failed');
  const shown = level === 'errors' ? errors : rows;
  const names = new Map(slice.proxies.map((proxy) => [proxy.id, proxy.displayName || proxy.host]));
  const when = (at: string) => {
    const ms = Date.parse(at);
    if (!Number.isFinite(ms)) return at;
    const day = new Intl.DateTimeFormat(i18n.locale, { day: '2-digit', month: '2-digit' }).format(ms);
    const time = new Intl.DateTimeFormat(i18n.locale, { hour: '2-digit', minute: '2-digit', second: '2-digit', hourCycle: 'h23' }).format(
      ms,
    );
    return `${day} ${time}`;
  };
  return (
    <ScreenFrame testId="settings.proxyJournal" title={t('proxy.journal.title')} onBack={onBack}>
      <div className="scene-page ov-proxies">
        <SceneCard className="ov-proxies__list">
          <SceneCardTop
            icon="doc.text.magnifyingglass"
            title={t('proxy.journal.cardTitle')}
            actions={<RefreshAction testId="proxy.journal.refresh">{t('journal.refresh')}</RefreshAction>}
          />
          <SceneStats
            testId="proxy.journal.level"
            label={t('proxy.journal.title')}
            locale={i18n.locale}
            selected={level}
            onSelect={setLevel}
            items={[
              { value: 'all', count: rows.length, label: t('proxyUi.total') },
              { value: 'errors', count: errors.length, label: t('proxyUi.errors'), tone: 'danger' },
            ]}
          />
          {rows.length === 0 && slice.phase.kind === 'loading' ? (
            <SkeletonRows count={2} />
          ) : slice.phase.kind === 'error' ? (
            <div className="ov-proxies__none" data-testid="proxy.journal.error">
              <p>{words(slice.phase.failure)}</p>
              <RefreshAction testId="proxy.journal.retry">{t('common.retry')}</RefreshAction>
            </div>
          ) : rows.length === 0 ? (
            <div className="ov-proxies__none">
              <p className="ov-proxies__none-title">{t('proxy.journal.empty.on.title')}</p>
              <p>{t('proxy.journal.empty.on.detail')}</p>
            </div>
          ) : shown.length === 0 ? (
            <div className="ov-proxies__none">
              <p>{t('proxyUi.noErrors')}</p>
              <SceneAction testId="proxy.journal.showAll" tone="quiet" size="small" onClick={() => setLevel('all')}>
                {t('proxyUi.showAll')} · {rows.length}
              </SceneAction>
            </div>
          ) : (
            <>
              <div className="ov-proxies__list-head">
                <span>{t('journal.count', { p1: String(shown.length), p2: String(rows.length) })}</span>
                <SceneAction
                  testId="proxy.journal.copy"
                  tone="quiet"
                  size="small"
                  icon="doc.on.doc"
                  onClick={() => dispatch({ type: 'settings.diagnosticsReportCopied', text: journalCopyText(shown) })}
                >
                  {t('common.copy')}
                </SceneAction>
              </div>
              <ul className="scene-stack ov-proxies__journal">
                {shown.map((row, index) => {
                  const action = journalActionKey(row.action);
                  const code = row.code ? (JOURNAL_CODE_KEYS[row.code] ? t(JOURNAL_CODE_KEYS[row.code]!) : row.code) : null;
                  const outcome = OUTCOMES[row.outcome];
                  const parts = [
                    row.proxyId ? (names.get(row.proxyId) ?? null) : null,
                    code,
                    row.count !== null ? t('proxy.count', { count: row.count }) : null,
                  ].filter((part): part is string => part !== null);
                  return (
                    <li key={`${row.at}-${index}`} className="ov-proxies__journal-row" data-outcome={row.outcome}>
                      <span className="ov-text-mono">{when(row.at)}</span>
                      <span className="ov-proxies__journal-action">{action ? t(action) : row.action}</span>
                      {parts.length > 0 && <span className="ov-proxies__journal-detail">{parts.join(' · ')}</span>}
                      <StatusPill tone={outcome?.tone ?? 'neutral'}>{outcome ? t(outcome.key) : row.outcome}</StatusPill>
                    </li>
                  );
                })}
              </ul>
            </>
          )}
        </SceneCard>
      </div>
    </ScreenFrame>
  );
}
