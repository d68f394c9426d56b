import { useEffect, useRef, useState, type ReactNode } from 'react';
import { InlineError, PasteSheet, Skeleton } from '../../design';
import { useI18n, useTranslate } from '../../i18n';
import { useDispatch, useSelector } from '../../store/hooks';
import { PROXY_DOORS } from '../../store/records/proxy';
import { allPicked, canCommitImport, freshPicks, heldPicks, pickedCount, type ProxyImport } from '../../store/slices/proxy-import';
import type { AppState } from '../../store/state';
import {
  SceneAction,
  SceneActionCard,
  SceneCard,
  SceneCardTop,
  SceneChips,
  SceneEmpty,
  SceneSection,
  SceneSteps,
  SceneTile,
} from '../scene/scene';
import { ScreenFrame } from '../shell/ScreenFrame';
import { useErrorText } from '../shell/use-error-text';
import { useExpiryText } from './ProxyList';
import { MENU_PROTOCOL_KEYS, noticeKey, reasonKey, ROW_PROTOCOL_KEYS } from './proxy-view';
import './proxies.css';

const FILE_LIMIT_BYTES = 2_097_152;
const selectImport = (state: AppState) => state.proxies.import;
const selectSupported = (state: AppState) => state.proxies.supported;
const selectTab = (state: AppState) => state.shell.activeTab;

const readClipboard = () => navigator.clipboard.readText();
const PROXY_EXAMPLE = 'socks5://host.example:1080';

/** Adding proxies: a pasted text or a file, the engine's report and questions, and the entries to keep. */
export function ProxyImportScreen({ onBack }: { readonly onBack: () => void }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const draft = useSelector(selectImport);
  const supported = useSelector(selectSupported);
  const tab = useSelector(selectTab);
  const words = useErrorText();
  const [pasting, setPasting] = useState(false);
  const hadDraft = useRef(false);

  useEffect(() => {
    if (tab !== 'settings') return undefined;
    dispatch({ type: 'proxy.importOpened' });
    return () => {
      hadDraft.current = false;
      dispatch({ type: 'proxy.importClosed' });
    };
  }, [tab, dispatch]);
  // A stored import closes its draft while the route is shown: the route has done its work.
  useEffect(() => {
    if (draft) hadDraft.current = true;
    else if (hadDraft.current && tab === 'settings') {
      hadDraft.current = false;
      onBack();
    }
  }, [draft, tab, onBack]);

  const frame = (body: ReactNode) => (
    <ScreenFrame testId="settings.proxyImport" title={t('proxy.import.title')} onBack={onBack} unavailable={!supported}>
      {body}
    </ScreenFrame>
  );
  if (!supported) {
    return frame(<SceneEmpty icon="network.slash" title={t('proxy.list.emptyTitle')} detail={t('proxy.detail')} />);
  }
  if (!draft) return frame(<Skeleton height={96} />);
  const report = draft.report;
  const hasReport =
    report.candidates.length > 0 ||
    report.unparsed.length > 0 ||
    report.notices.length > 0 ||
    report.question !== null ||
    report.duplicates > 0;

  return frame(
    <div className="scene-page ov-import">
      <Steps active={report.inputFailure === null && hasReport ? 1 : 0} />
      {report.inputFailure === 'too_large' && (
        <InlineError testId="proxy.import.failure">
          {t('proxy.import.error.tooLarge', { p1: new Intl.NumberFormat().format(FILE_LIMIT_BYTES) })}
        </InlineError>
      )}
      {report.inputFailure === 'undecodable' && <InlineError testId="proxy.import.failure">{t('proxy.import.error.notText')}</InlineError>}
      {draft.error && <InlineError testId="proxy.import.error">{words(draft.error)}</InlineError>}
      {hasReport && freshPicks(draft).length === 0 && report.question === null && report.inputFailure === null && (
        <InlineError testId="proxy.import.nothing">
          {(heldPicks(draft).length > 0 || report.duplicates > 0) && report.unparsed.length === 0
            ? t('proxy.import.error.allDuplicates')
            : t('proxy.import.error.nothingRecognised')}
        </InlineError>
      )}
      {!hasReport || report.inputFailure !== null ? (
        <Sources busy={draft.busy} onPaste={() => setPasting(true)} />
      ) : (
        <Review draft={draft} onCancel={onBack} />
      )}
      <PasteSheet
        testId="proxy.import.paste"
        open={pasting}
        title={t('proxy.import.paste')}
        confirmLabel={t('proxy.import.read')}
        initialText={draft.source === 'text' ? draft.text : ''}
        editorLabel={t('proxyUi.lines')}
        placeholder={t('proxyUi.placeholder')}
        example={t('proxyUi.example', { p1: PROXY_EXAMPLE })}
        lineCount={(lines) => t('proxyUi.lineCount', { p1: lines })}
        readClipboard={readClipboard}
        onCancel={() => setPasting(false)}
        onConfirm={(text) => {
          setPasting(false);
          dispatch({ type: 'proxy.importTextChanged', text });
          dispatch({ type: 'proxy.importPreviewRequested', text });
        }}
      />
    </div>,
  );
}

const STEPS = [
  { icon: 'doc.on.clipboard', key: 'proxyUi.source' },
  { icon: 'checklist', key: 'proxyUi.review' },
  { icon: 'square.and.arrow.down', key: 'proxyUi.saving' },
] as const;

function Steps({ active }: { readonly active: number }) {
  const t = useTranslate();
  return <SceneSteps steps={STEPS.map((step) => ({ icon: step.icon, label: t(step.key) }))} active={active} />;
}

function Sources({ busy, onPaste }: { readonly busy: boolean; readonly onPaste: () => void }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  return (
    <>
      <h2 className="ov-import__title">{t('proxyUi.choose')}</h2>
      {busy ? (
        <Skeleton height={96} />
      ) : (
        <div className="ov-import__sources">
          <SceneActionCard testId="proxy.import.pasteSource" onPress={onPaste}>
            <SceneTile icon="doc.on.clipboard" tone="accent" />
            <span className="ov-import__source-title">{t('proxy.import.paste')}</span>
            <span className="ov-import__source-hint">{t('proxyUi.textHint')}</span>
          </SceneActionCard>
          <SceneActionCard testId="proxy.import.file" onPress={() => dispatch({ type: 'proxy.importFileRequested' })}>
            <SceneTile icon="doc.text" tone="accent" />
            <span className="ov-import__source-title">{t('proxy.import.openFile')}</span>
            <span className="ov-import__source-hint">{t('proxyUi.fileHint')}</span>
          </SceneActionCard>
        </div>
      )}
      <SceneSection icon="list.bullet" title={t('proxyUi.formats')} testId="proxy.import.formats">
        <SceneChips items={['SOCKS5', 'SOCKS4', 'HTTP', 'HTTPS']} />
        <p className="ov-import__note">{t('proxyUi.formatHint')}</p>
        <p className="ov-text-mono">{t('proxyUi.example', { p1: PROXY_EXAMPLE })}</p>
      </SceneSection>
    </>
  );
}

function Review({ draft, onCancel }: { readonly draft: ProxyImport; readonly onCancel: () => void }) {
  const t = useTranslate();
  const i18n = useI18n();
  const dispatch = useDispatch();
  const expiryText = useExpiryText();
  const report = draft.report;
  const question = report.question;
  const fresh = freshPicks(draft);
  const held = heldPicks(draft);
  const doorsText = (doors: readonly { door: string; port: number }[]) =>
    doors.map((door) => `${t(ROW_PROTOCOL_KEYS[door.door] ?? 'proxy.row.protocol.socks5')} · ${door.port}`).join(' / ');
  const count = new Intl.NumberFormat(i18n.locale);
  return (
    <>
      {question && (
        <SceneSection icon="questionmark.circle" tone="warning" title={t('proxy.import.question.title')} testId="proxy.import.question">
          <p>{question.kind === 'entry_kind' ? t('proxy.import.question.kind') : t('proxy.import.question.order')}</p>
          <p>
            {t('proxy.import.question.sample')} <code className="ov-text-mono">{question.sample}</code>
          </p>
          <div className="ov-import__answers">
            {question.kind === 'entry_kind'
              ? PROXY_DOORS.map((door) => (
                  <SceneAction
                    key={door}
                    testId={`proxy.import.answer.${door}`}
                    tone="quiet"
                    disabled={draft.busy}
                    onClick={() => dispatch({ type: 'proxy.importAnswered', door, fieldOrder: draft.fieldOrder })}
                  >
                    {t(MENU_PROTOCOL_KEYS[door]!)}
                  </SceneAction>
                ))
              : (['host_first', 'credentials_first'] as const).map((order) => (
                  <SceneAction
                    key={order}
                    testId={`proxy.import.answer.${order}`}
                    tone="quiet"
                    disabled={draft.busy}
                    onClick={() => dispatch({ type: 'proxy.importAnswered', door: draft.door, fieldOrder: order })}
                  >
                    {order === 'host_first'
                      ? t('proxy.import.question.order.hostFirst')
                      : t('proxy.import.question.order.credentialsFirst')}
                    {' · '}
                    <span className="ov-text-mono">{order === 'host_first' ? question.hostFirst : question.loginFirst}</span>
                  </SceneAction>
                ))}
          </div>
          <p className="ov-import__note">{t('proxy.import.question.appliesToAll')}</p>
        </SceneSection>
      )}
      {fresh.length > 0 && (
        <SceneCard className="ov-import__entries">
          <SceneCardTop
            icon="checklist"
            title={t('proxy.import.previewTitle')}
            aside={t('proxy.import.parsed', { count: fresh.length })}
            actions={
              <SceneAction
                testId="proxy.import.all"
                tone="quiet"
                size="small"
                disabled={draft.busy}
                onClick={() => dispatch({ type: 'proxy.importAllPicked', selected: !allPicked(draft) })}
              >
                {allPicked(draft) ? t('proxy.import.clearAll') : t('proxy.import.selectAll')}
              </SceneAction>
            }
          />
          <p className="ov-import__note">{t('proxy.import.previewDetail')}</p>
          <ul className="scene-stack ov-import__list">
            {fresh.map(({ index, candidate, choice }) => (
              <li key={index} className="ov-import__entry" data-testid={`proxy.import.entry.${index}`}>
                <input
                  type="checkbox"
                  data-testid={`proxy.import.pick.${index}`}
                  aria-label={candidate.name || candidate.host}
                  checked={choice.selected}
                  disabled={draft.busy}
                  onChange={(event) => dispatch({ type: 'proxy.importPickToggled', index, selected: event.currentTarget.checked })}
                />
                <div className="ov-import__entry-body">
                  <label className="ov-import__name">
                    <span className="ov-visually-hidden">{t('proxy.import.nameLabel')}</span>
                    <input
                      type="text"
                      maxLength={80}
                      data-testid={`proxy.import.name.${index}`}
                      placeholder={candidate.host}
                      value={choice.name}
                      disabled={draft.busy}
                      onChange={(event) => dispatch({ type: 'proxy.importNameChanged', index, name: event.currentTarget.value })}
                    />
                  </label>
                  <span className="ov-text-mono">{candidate.host}</span>
                  <span>{doorsText(candidate.doors)}</span>
                  <span className="ov-import__facts">
                    {candidate.hasCredentials ? t('proxy.import.credentialsPresent') : t('proxy.import.credentialsAbsent')}
                    {' · '}
                    {candidate.rotationAvailable ? t('proxy.import.rotationPresent') : t('proxy.import.rotationAbsent')}
                    {' · '}
                    {expiryText(candidate.expiry).text}
                  </span>
                </div>
              </li>
            ))}
          </ul>
        </SceneCard>
      )}
      {report.notices.some((notice) => noticeKey(notice.kind)) && (
        <SceneSection icon="info.circle" title={t('proxy.import.noticesTitle')} testId="proxy.import.notices">
          <ul className="scene-stack">
            {report.notices.flatMap((notice, index) => {
              const key = noticeKey(notice.kind);
              if (!key) return [];
              const where =
                notice.line !== null
                  ? t('proxy.import.line', { p1: String(notice.line) })
                  : notice.count !== null
                    ? t('proxy.import.notice.occurrences', { count: notice.count })
                    : null;
              return [
                <li key={index}>
                  {t(key)}
                  {where && <> · {where}</>}
                </li>,
              ];
            })}
          </ul>
        </SceneSection>
      )}
      {report.unparsed.length > 0 && (
        <SceneSection icon="exclamationmark.triangle" tone="warning" title={t('proxy.import.unparsedTitle')} testId="proxy.import.unparsed">
          <p>
            {t('proxy.import.unparsed', { count: report.unparsed.length })} · {t('proxy.import.unparsedDetail')}
          </p>
          <ul className="scene-stack">
            {report.unparsed.map((line) => {
              const key = reasonKey(line.reason);
              return (
                <li key={line.line}>
                  {t('proxy.import.line', { p1: count.format(line.line) })} · {key ? t(key) : line.reason}
                  <code className="ov-text-mono ov-import__raw">{line.text}</code>
                </li>
              );
            })}
          </ul>
        </SceneSection>
      )}
      {held.length > 0 && (
        <SceneSection icon="square.on.square" title={t('proxy.import.duplicatesTitle')} testId="proxy.import.duplicates">
          <p>
            {t('proxy.import.duplicates', { count: held.length })} · {t('proxy.import.duplicatesDetail')}
          </p>
          <ul className="scene-stack">
            {held.map(({ index, candidate }) => (
              <li key={index}>
                {candidate.name || candidate.host} · <span className="ov-text-mono">{candidate.host}</span> · {doorsText(candidate.doors)}
              </li>
            ))}
          </ul>
        </SceneSection>
      )}
      <div className="ov-import__actions">
        <SceneAction testId="proxy.import.cancel" tone="quiet" onClick={onCancel}>
          {t('common.cancel')}
        </SceneAction>
        <SceneAction
          testId="proxy.import.save"
          icon="square.and.arrow.down"
          disabled={!canCommitImport(draft) || draft.busy}
          onClick={() => dispatch({ type: 'proxy.importCommitRequested', text: draft.text })}
        >
          {t('proxy.import.save', { count: pickedCount(draft) })}
        </SceneAction>
      </div>
    </>
  );
}
