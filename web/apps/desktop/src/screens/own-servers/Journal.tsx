import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Button, InlineError, useModalLayer } from '../../design';
import { useI18n, useTranslate, type I18n } from '../../i18n';
import { awaitReply } from '../../store/secret-channel';
import { useDispatch, useSelector } from '../../store/hooks';
import type { OwnServerJournalEntry, OwnServerTranscript, TranscriptEntry } from '../../store/records/own-server';
import { findServer, type CopyReply } from '../../store/slices/own-servers';
import type { AppState } from '../../store/state';
import { ScreenFrame } from '../shell/ScreenFrame';
import { Tabs } from './parts';
import { camelStage, displayName, failureText, shortDate, stageTitle, textOr } from './texts';

const selectSlice = (state: AppState) => state.ownServers;
const COPIED_MS = 2000;

const localDay = (ms: number) => {
  const date = new Date(ms);
  return `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, '0')}-${String(date.getDate()).padStart(2, '0')}`;
};

/** Deployments and removals grouped by local day, newest day and entry first. */
export function journalDays(entries: readonly OwnServerJournalEntry[]): { day: string; entries: OwnServerJournalEntry[] }[] {
  const listed = entries
    .filter((entry) => entry.action === 'deploy' || entry.action === 'erase')
    .filter((entry) => Number.isFinite(Date.parse(entry.at)))
    .sort((a, b) => Date.parse(b.at) - Date.parse(a.at));
  const days: { day: string; entries: OwnServerJournalEntry[] }[] = [];
  for (const entry of listed) {
    const day = localDay(Date.parse(entry.at));
    const last = days[days.length - 1];
    if (last && last.day === day) last.entries.push(entry);
    else days.push({ day, entries: [entry] });
  }
  return days;
}

export function JournalScreen({ onBack, overlay }: { readonly onBack: () => void; readonly overlay: ReactNode }) {
  const t = useTranslate();
  const i18n = useI18n();
  const dispatch = useDispatch();
  const slice = useSelector(selectSlice);
  useEffect(() => {
    dispatch({ type: 'ownServers.journalRequested' });
  }, [dispatch]);
  const days = journalDays(slice.journal);
  const today = localDay(Date.now());
  const yesterday = localDay(Date.now() - 86_400_000);
  let openable = slice.transcriptServerId !== null;
  return (
    <ScreenFrame
      testId="ownServers.journal"
      title={t('serverDeploy.journal.title')}
      onBack={onBack}
      overlay={overlay}
      trailing={
        slice.journal.length > 0 && !slice.journalLoading ? (
          <Button
            testId="ownServers.journal.clear"
            tier="tertiary"
            emphasis="danger"
            onClick={() => dispatch({ type: 'ownServers.journalClearRequested' })}
          >
            {t('serverDeploy.journal.clear')}
          </Button>
        ) : undefined
      }
    >
      {slice.transcriptFailure && (
        <InlineError testId="ownServers.transcript.failure" onDismiss={() => dispatch({ type: 'ownServers.transcriptFailureDismissed' })}>
          {t('ownServers.journal.transcriptFailed')}
        </InlineError>
      )}
      {slice.journalLoading && slice.journal.length === 0 && <p className="ov-wizard__note">{t('serverDeploy.list.loading')}</p>}
      {slice.journalError && (
        <InlineError testId="ownServers.journal.error">
          {failureText(slice.journalError, i18n)}{' '}
          <Button testId="ownServers.journal.retry" tier="tertiary" onClick={() => dispatch({ type: 'ownServers.journalRequested' })}>
            {t('common.retry')}
          </Button>
        </InlineError>
      )}
      {!slice.journalLoading && days.length === 0 && !slice.journalError && (
        <div className="ov-own__hero" data-testid="ownServers.journal.empty">
          <span className="ov-own__label">{t('ownFlow.thisDevice')}</span>
          <h2 className="ov-own__title">{t('ownFlow.journalEmpty')}</h2>
          <p className="ov-own__detail">{t('ownFlow.journalDetail')}</p>
          <Button testId="ownServers.journal.back" tier="secondary" onClick={onBack}>
            {t('ownFlow.backToServers')}
          </Button>
        </div>
      )}
      {days.map(({ day, entries }) => {
        const failures = entries.filter((entry) => entry.outcome !== 'succeeded').length;
        const heading =
          day === today
            ? t('common.today')
            : day === yesterday
              ? t('common.yesterday')
              : shortDate(entries[0]!.at, i18n.locale, { dateStyle: 'medium' });
        return (
          <section key={day} className="ov-journal__day">
            <h3 className="ov-journal__heading">
              {heading}
              {failures > 0 && <span className="ov-journal__failures">{t('serverDeploy.journal.failures', { count: failures })}</span>}
            </h3>
            <ul className="scene-stack ov-journal__entries">
              {entries.map((entry) => {
                const server = findServer(slice, entry.serverId);
                const succeeded = entry.outcome === 'succeeded';
                const canOpen = openable && entry.serverId === slice.transcriptServerId;
                if (canOpen) openable = false;
                return (
                  <li
                    key={entry.id}
                    className="ov-journal__entry"
                    data-testid={`ownServers.journal.${entry.id}`}
                    data-outcome={entry.outcome}
                  >
                    <span className="ov-journal__glyph" aria-hidden="true">
                      {succeeded ? '✓' : '⚠'}
                    </span>
                    <span className="ov-journal__server">{server ? displayName(server, i18n) : t('serverDeploy.share.fieldServer')}</span>
                    <span className="ov-journal__outcome">
                      {t(succeeded ? 'serverDeploy.journal.succeeded' : 'serverDeploy.journal.didNotFinish')}
                    </span>
                    <time className="ov-journal__time">{shortDate(entry.at, i18n.locale, { timeStyle: 'short' })}</time>
                    {canOpen && (
                      <Button
                        testId="ownServers.journal.openEntry"
                        tier="tertiary"
                        disabled={slice.transcriptLoading}
                        onClick={() => dispatch({ type: 'ownServers.transcriptRequested' })}
                      >
                        {t('serverDeploy.journal.openEntry')}
                      </Button>
                    )}
                  </li>
                );
              })}
            </ul>
          </section>
        );
      })}
    </ScreenFrame>
  );
}

export type OutputLine = 'command' | 'error' | 'plain';

export function outputLineKind(line: string): OutputLine {
  if (/^\s*\$ /.test(line)) return 'command';
  if (/^(\[?(E:|ERROR|FATAL)\]?)/.test(line) || /^\[exit ([1-9]\d*)\]/.test(line)) return 'error';
  return 'plain';
}

const clock = (value: string) => {
  const ms = Date.parse(value);
  if (!Number.isFinite(ms)) return '--:--:--';
  const date = new Date(ms);
  return [date.getHours(), date.getMinutes(), date.getSeconds()].map((part) => String(part).padStart(2, '0')).join(':');
};

const seconds = (ms: number | null) => (ms !== null && ms > 0 ? (ms / 1000).toFixed(1) : null);

function entryFailed(entry: TranscriptEntry) {
  return entry.note === 'failed' || entry.status === 'failed';
}

function entryTitle(i18n: I18n, entry: TranscriptEntry): string {
  if (entry.stage && entry.note === 'stage') return stageTitle(i18n, entry.stage);
  if (entry.stage && !entry.note) return stageTitle(i18n, entry.stage);
  return textOr(i18n, `serverDeploy.transcript.note.${camelStage(entry.note)}`, entry.note);
}

/** The setup log as text: a heading, the server and start, one line per entry, then the installer's output. */
export function transcriptExport(transcript: OwnServerTranscript, i18n: I18n): string {
  const start = shortDate(transcript.startedAt, i18n.locale, { dateStyle: 'medium', timeStyle: 'short' });
  const lines = [
    `# ${i18n.t('serverDeploy.transcript.title')}`,
    `# ${i18n.t('serverDeploy.transcript.warning')}`,
    `server: ${transcript.host}${transcript.port !== null ? `:${transcript.port}` : ''}`,
    `started: ${start}`,
    '',
  ];
  for (const entry of transcript.entries) {
    const what = entry.note === 'stage' && entry.stage ? entry.stage : entry.note || entry.stage || '';
    const tail = entry.code
      ? entry.code
      : seconds(entry.elapsedMs) !== null
        ? `${seconds(entry.elapsedMs)} ${i18n.t('settings.splitTunnel.scan.secondsUnit')}`
        : null;
    lines.push(`${clock(entry.at)}  ${what}${tail ? `  ${tail}` : ''}`);
  }
  if (transcript.text !== '') lines.push('', `# ${i18n.t('serverDeploy.transcript.output')}`, transcript.text);
  return lines.join('\n');
}

export function transcriptFileName(startedAt: string, locale: string): string {
  const base = locale.startsWith('ru') ? 'журнал-установки' : 'ortavo-setup-log';
  const ms = Date.parse(startedAt);
  if (!Number.isFinite(ms)) return `${base}.txt`;
  return `${base}-${new Date(ms).toISOString().slice(0, 10)}.txt`;
}

const MARK_GLYPHS: Readonly<Record<string, string>> = { failed: '✕', cancelled: '⊘', skipped: '–', done: '✓', running: '◐' };

export function TranscriptSheet({ transcript }: { readonly transcript: OwnServerTranscript }) {
  const t = useTranslate();
  const i18n = useI18n();
  const dispatch = useDispatch();
  const [tab, setTab] = useState<'stages' | 'output'>(transcript.entries.length > 0 ? 'stages' : 'output');
  const [copied, setCopied] = useState(false);
  const dialog = useRef<HTMLDivElement>(null);
  const header = useRef<HTMLElement>(null);
  const close = () => dispatch({ type: 'ownServers.transcriptDismissed' });
  // A layer of the one Escape stack: a press closes the sheet alone, never the route under it as well, and the
  // focus, which starts on the sheet itself, goes back to what opened it.
  useModalLayer(dialog, true, { initialFocus: header, onEscape: close });
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copied]);
  const failed = transcript.entries.find(entryFailed) ?? null;
  const text = () => transcriptExport(transcript, i18n);
  const tabs = [
    ['stages', t('serverDeploy.transcript.stages')],
    ['output', t('serverDeploy.transcript.output')],
  ] as const;
  return (
    <div className="ov-sheet-layer" data-testid="ownServers.transcript">
      <div ref={dialog} className="ov-sheet" role="dialog" aria-modal="true" aria-labelledby="ownServers.transcript.title" tabIndex={-1}>
        <header ref={header} className="ov-sheet__header">
          <h2 id="ownServers.transcript.title">{t('serverDeploy.transcript.title')}</h2>
          <p>
            {t(transcript.outcome === 'succeeded' ? 'serverDeploy.journal.succeeded' : 'serverDeploy.journal.didNotFinish')} ·{' '}
            {transcript.host} · {shortDate(transcript.startedAt, i18n.locale, { dateStyle: 'medium', timeStyle: 'short' })}
          </p>
        </header>
        {failed && (
          <p className="ov-sheet__summary">
            {t('serverDeploy.outcome.failureStep')}: {entryTitle(i18n, failed)}
            {failed.code && <code> {failed.code}</code>}
          </p>
        )}
        <Tabs testId="ownServers.transcript.tab" label={t('serverDeploy.transcript.title')} tabs={tabs} value={tab} onChange={setTab} />
        <div className="ov-sheet__body" role="tabpanel">
          {tab === 'stages' ? (
            transcript.entries.length === 0 ? (
              <p className="ov-wizard__note">{t('serverDeploy.transcript.emptyStages')}</p>
            ) : (
              <ol className="scene-stack ov-transcript__steps">
                {transcript.entries.map((entry, index) => {
                  const mark = entryFailed(entry) ? 'failed' : entry.note === 'cancelled' ? 'cancelled' : (entry.status ?? 'note');
                  const status = entryFailed(entry)
                    ? t('serverDeploy.status.failed')
                    : entry.note === 'cancelled'
                      ? textOr(i18n, 'serverDeploy.transcript.note.cancelled', 'cancelled')
                      : entry.note === 'succeeded'
                        ? t('serverDeploy.journal.succeeded')
                        : entry.status
                          ? textOr(i18n, `serverDeploy.status.${entry.status}`, entry.status)
                          : '';
                  return (
                    <li key={index} data-mark={mark}>
                      <time>{clock(entry.at)}</time>
                      <span aria-hidden="true">{MARK_GLYPHS[mark] ?? '•'}</span>
                      <span className="ov-transcript__title">{entryTitle(i18n, entry)}</span>
                      <span>{status}</span>
                      {seconds(entry.elapsedMs) && <span>{seconds(entry.elapsedMs)} s</span>}
                      <span className="ov-transcript__tech">
                        {[entry.stage ?? entry.note, entry.status, entry.code].filter(Boolean).join(' · ')}
                      </span>
                    </li>
                  );
                })}
              </ol>
            )
          ) : transcript.text === '' ? (
            <p className="ov-wizard__note">{t('serverDeploy.transcript.emptyOutput')}</p>
          ) : (
            <pre className="ov-transcript__output" data-testid="ownServers.transcript.output">
              {transcript.text.split('\n').map((line, index) => (
                <span key={index} data-kind={outputLineKind(line)}>
                  {line}
                  {'\n'}
                </span>
              ))}
            </pre>
          )}
        </div>
        <footer className="ov-sheet__footer">
          <p className="ov-wizard__note">{t('serverDeploy.transcript.privacy')}</p>
          <div className="ov-own__actions">
            <Button
              testId="ownServers.transcript.copy"
              tier="secondary"
              onClick={() => {
                const { ticket, reply } = awaitReply<CopyReply>();
                dispatch({ type: 'ownServers.textCopyRequested', text: text(), reply: ticket });
                void reply.then((failure) => (failure ? dispatch({ type: 'shell.effectFailed', error: failure }) : setCopied(true)));
              }}
            >
              {t(copied ? 'ownServers.share.copied' : 'serverDeploy.transcript.copy')}
            </Button>
            <Button
              testId="ownServers.transcript.save"
              tier="secondary"
              onClick={() =>
                dispatch({
                  type: 'ownServers.transcriptSaveRequested',
                  fileName: transcriptFileName(transcript.startedAt, i18n.locale),
                  text: text(),
                })
              }
            >
              {t('serverDeploy.transcript.save')}
            </Button>
            <Button testId="ownServers.transcript.close" onClick={close}>
              {t('common.close')}
            </Button>
          </div>
        </footer>
      </div>
    </div>
  );
}
