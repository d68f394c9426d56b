import { useState } from 'react';
import {
  AdvisoryNotice,
  Button,
  InlineError,
  ListRow,
  ListRows,
  LocationMark,
  Segmented,
  SettingsSectionCard,
  Spinner,
  StatusPill,
  TextField,
} from '../../design';
import { useI18n, useTranslate } from '../../i18n';
import { useDispatch, useSelector } from '../../store/hooks';
import { failurePlace } from '../../store/slices/own-servers';
import type { AppState } from '../../store/state';
import type { Dispatch } from '../../store/types';
import { Placeholder, ScreenFrame } from '../shell/ScreenFrame';
import { JournalScreen, TranscriptSheet } from './Journal';
import { ServerSettings } from './ServerSettings';
import { ShareScreen } from './ShareScreen';
import { displayName, failureText, serverPhase, shortDate } from './texts';
import { useWizardFrame, Wizard } from './Wizard';
import './own-servers.css';

const selectSlice = (state: AppState) => state.ownServers;
const selectConnection = (state: AppState) => state.connection;

/** Opening a file, then the import form with its text; a failure opens the form with that failure. */
export function useImportSources(dispatch: Dispatch) {
  const readClipboard = (globalThis.navigator as Navigator | undefined)?.clipboard?.readText?.bind(globalThis.navigator.clipboard);
  return {
    canPaste: !!readClipboard,
    openFile() {
      dispatch({ type: 'ownServers.importFileRequested' });
    },
    async paste() {
      dispatch({ type: 'ownServers.importOpened' });
      if (!readClipboard) return;
      try {
        const text = await readClipboard();
        if (text.trim() !== '') dispatch({ type: 'ownServers.importDocumentChanged', document: text });
      } catch {
        // A clipboard the page may not read leaves the form empty for typing.
      }
    },
  };
}

/** The settings route "serverDeploy": whichever own-server screen the slice calls for. */
export function OwnServersRoute({ onBack }: { readonly onBack: () => void }) {
  return <RouteContent onBack={onBack} />;
}

function RouteContent({ onBack }: { readonly onBack: () => void }) {
  const t = useTranslate();
  const slice = useSelector(selectSlice);
  const [journalOpen, setJournalOpen] = useState(false);
  const sheet = slice.transcript ? <TranscriptSheet transcript={slice.transcript} /> : null;

  if (!slice.supported) {
    return (
      <ScreenFrame testId="ownServers" title={t('serverDeploy.settings.title')} onBack={onBack} unavailable>
        <AdvisoryNotice title={t('serverDeploy.list.emptyTitle')}>{t('serverDeploy.list.emptyDetail')}</AdvisoryNotice>
      </ScreenFrame>
    );
  }
  if (slice.wizard.step !== 'closed') return <WizardFrame overlay={sheet} />;
  if (slice.import) return <ImportScreen />;
  if (slice.selectedId !== null && slice.shareOpen) return <ShareScreen />;
  if (slice.selectedId !== null) return <ServerSettings />;
  if (journalOpen && slice.journalSupported) return <JournalScreen onBack={() => setJournalOpen(false)} overlay={sheet} />;
  return <ServerList onBack={onBack} onJournal={() => setJournalOpen(true)} overlay={sheet} />;
}

function WizardFrame({ overlay }: { readonly overlay: React.ReactNode }) {
  const frame = useWizardFrame();
  return (
    <ScreenFrame testId="ownServers.setup" title={frame.title} onBack={frame.onBack} overlay={overlay}>
      <Wizard />
    </ScreenFrame>
  );
}

function ServerList({
  onBack,
  onJournal,
  overlay,
}: {
  readonly onBack: () => void;
  readonly onJournal: () => void;
  readonly overlay: React.ReactNode;
}) {
  const t = useTranslate();
  const i18n = useI18n();
  const dispatch = useDispatch();
  const slice = useSelector(selectSlice);
  const connection = useSelector(selectConnection);
  const [source, setSource] = useState<'vps' | 'received'>('vps');
  const sources = useImportSources(dispatch);
  const failure = failurePlace(slice) === 'list' ? slice.actionFailure : null;
  const servers = slice.servers;

  return (
    <ScreenFrame testId="ownServers" title={t('serverDeploy.settings.title')} onBack={onBack} overlay={overlay}>
      {slice.phase.kind === 'loading' && servers.length === 0 && <Placeholder count={2} />}
      {slice.phase.kind === 'error' && (
        <InlineError testId="ownServers.list.error">
          {failureText(slice.phase.failure, i18n)}{' '}
          <Button testId="ownServers.list.retry" tier="tertiary" onClick={() => dispatch({ type: 'ownServers.refreshRequested' })}>
            {t('common.retry')}
          </Button>
        </InlineError>
      )}
      {failure && (
        <InlineError testId="ownServers.list.failure" onDismiss={() => dispatch({ type: 'ownServers.actionFailureDismissed' })}>
          {failureText(failure.error, i18n)}
        </InlineError>
      )}
      <div className="ov-own__hero">
        <span className="ov-own__label">{t('ownFlow.access')}</span>
        <h2 className="ov-own__title">{servers.length > 0 ? t('ownFlow.serverCount', { p1: servers.length }) : t('ownFlow.first')}</h2>
        <p className="ov-own__detail">{t('ownFlow.chooseSource')}</p>
      </div>
      {servers.length > 0 && (
        <ListRows label={t('serverDeploy.list.yoursSection')}>
          {servers.map((server) => {
            const phase = serverPhase(server, connection);
            return (
              <ListRow
                key={server.id}
                testId={`ownServers.server.${server.id}`}
                icon={server.origin === 'imported' ? 'square.and.arrow.down' : 'server.rack'}
                title={
                  <span className="ov-own__server-title">
                    {server.country && <LocationMark countryCode={server.country} size={18} />}
                    {displayName(server, i18n)}
                  </span>
                }
                detail={`${t(server.origin === 'imported' ? 'serverDeploy.list.imported' : 'serverDeploy.list.managed')} · ${t('serverDeploy.list.added', { p1: shortDate(server.createdAt, i18n.locale) })}`}
                trailing={
                  phase === 'connected' ? (
                    <StatusPill tone="protected">{t('serverDeploy.list.connected')}</StatusPill>
                  ) : phase === 'idle' ? undefined : (
                    <span className="ov-own__phase">
                      <Spinner size="small" />
                      {t(phase === 'connecting' ? 'serverDeploy.list.connecting' : 'serverDeploy.list.disconnecting')}
                    </span>
                  )
                }
                onPress={() => dispatch({ type: 'ownServers.selected', serverId: server.id })}
              />
            );
          })}
        </ListRows>
      )}
      <SettingsSectionCard icon="plus.circle" title={t('ownFlow.method')}>
        <Segmented<'vps' | 'received'>
          testId="ownServers.source"
          label={t('ownFlow.method')}
          value={source}
          options={[
            { value: 'vps', label: t('ownFlow.vps') },
            { value: 'received', label: t('ownFlow.received') },
          ]}
          onChange={setSource}
        />
        {source === 'vps' ? (
          <ListRows>
            <ListRow
              testId="ownServers.add.ssh"
              icon="wand.and.stars"
              title={t('ownFlow.setupSsh')}
              detail={t('ownFlow.sshHint')}
              onPress={() => dispatch({ type: 'ownServers.wizardOpened' })}
            />
          </ListRows>
        ) : (
          <ListRows>
            <ListRow
              testId="ownServers.add.code"
              icon="key.horizontal"
              title={t('serverDeploy.import.title')}
              onPress={() => dispatch({ type: 'ownServers.importOpened' })}
            />
            <ListRow
              testId="ownServers.add.file"
              icon="doc.text"
              title={t('serverDeploy.import.openFile')}
              onPress={() => void sources.openFile()}
            />
            <ListRow
              testId="ownServers.add.paste"
              icon="doc.on.clipboard"
              title={t('serverDeploy.import.paste')}
              onPress={() => void sources.paste()}
            />
          </ListRows>
        )}
      </SettingsSectionCard>
      {slice.journalSupported && (
        <div className="ov-own__footer">
          <Button testId="ownServers.journal.open" tier="secondary" icon="clock.arrow.circlepath" onClick={onJournal}>
            {t('serverDeploy.journal.title')}
          </Button>
        </div>
      )}
    </ScreenFrame>
  );
}

function ImportScreen() {
  const t = useTranslate();
  const i18n = useI18n();
  const dispatch = useDispatch();
  const form = useSelector(selectSlice).import!;
  const sources = useImportSources(dispatch);
  const canSubmit = !form.busy && form.document.trim() !== '';
  return (
    <ScreenFrame testId="ownServers.import" title={t('ownFlow.received')} onBack={() => dispatch({ type: 'ownServers.importClosed' })}>
      <div className="ov-own__hero">
        <h2 className="ov-own__title">{t('serverDeploy.importFlow.title')}</h2>
        <p className="ov-own__detail">{t('serverDeploy.importFlow.detail')}</p>
      </div>
      <div className="ov-own__sources" role="group" aria-label={t('serverDeploy.importFlow.source')}>
        <span className="ov-own__label">{t('serverDeploy.importFlow.source')}</span>
        {sources.canPaste && (
          <Button testId="ownServers.import.paste" tier="secondary" icon="doc.on.clipboard" onClick={() => void sources.paste()}>
            {t('common.pasteFromClipboard')}
          </Button>
        )}
        <Button testId="ownServers.import.file" tier="secondary" icon="doc.text" onClick={() => void sources.openFile()}>
          {t('serverDeploy.import.openFile')}
        </Button>
      </div>
      <label className="ov-own__area">
        <span className="ov-own__label">{t('ownFlow.codeOrConfig')}</span>
        <textarea
          data-testid="ownServers.import.document"
          rows={7}
          spellCheck={false}
          autoComplete="off"
          value={form.document}
          disabled={form.busy}
          onChange={(event) => dispatch({ type: 'ownServers.importDocumentChanged', document: event.target.value })}
        />
        <span className="ov-own__hint">{t('serverDeploy.importFlow.formats')}</span>
      </label>
      <TextField
        testId="ownServers.import.name"
        label={t('serverDeploy.import.name')}
        hint={t('serverDeploy.importFlow.nameHint')}
        value={form.name}
        disabled={form.busy}
        onChange={(name) => dispatch({ type: 'ownServers.importNameChanged', name })}
      />
      <AdvisoryNotice tone="warning">{t('serverDeploy.import.trust')}</AdvisoryNotice>
      {form.failure && <InlineError testId="ownServers.import.failure">{failureText(form.failure, i18n)}</InlineError>}
      <div className="ov-own__actions">
        <Button
          testId="ownServers.import.cancel"
          tier="secondary"
          disabled={form.busy}
          onClick={() => dispatch({ type: 'ownServers.importClosed' })}
        >
          {t('common.cancel')}
        </Button>
        <Button testId="ownServers.import.add" disabled={!canSubmit} onClick={() => dispatch({ type: 'ownServers.importSubmitted' })}>
          {t('serverDeploy.import.add')}
        </Button>
      </div>
    </ScreenFrame>
  );
}
