import { useEffect, useRef, useState } from 'react';
import {
  AdvisoryNotice,
  Button,
  InlineError,
  ListRow,
  ListRows,
  ProgressBar,
  SettingsSectionCard,
  Spinner,
  TextField,
  ToggleRow,
  TrafficChart,
} from '../../design';
import { useI18n, useTranslate } from '../../i18n';
import { useDispatch, useSelector } from '../../store/hooks';
import { handOverSecret } from '../../store/secret-channel';
import { failureKey, isFinished, runFailureCode, runProgress, runningStage, type TrafficPeer } from '../../store/records/own-server';
import { canCommand, effectivePhase } from '../../store/slices/connection';
import {
  accessFailure,
  failurePlace,
  findServer,
  grantRows,
  hasSavedAccess,
  isBusy,
  isDeployed,
  isManageable,
  isShareable,
  runBusy,
  runOf,
  trafficEntry,
  type OwnServersSlice,
} from '../../store/slices/own-servers';
import type { AppState } from '../../store/state';
import { Placeholder, ScreenFrame } from '../shell/ScreenFrame';
import { CredentialEntry, type CredentialHandle } from './CredentialEntry';
import { FailureOf } from './parts';
import { displayName, failureText, serverPhase, shortDate, stageTitle } from './texts';

const selectState = (state: AppState) => state;

/** The settings of one server: connection, name, access, traffic, reinstall and removal. */
export function ServerSettings() {
  const t = useTranslate();
  const i18n = useI18n();
  const dispatch = useDispatch();
  const state = useSelector(selectState);
  const slice = state.ownServers;
  const server = findServer(slice, slice.selectedId);
  const [name, setName] = useState('');

  if (!server) return null;
  const back = () => dispatch({ type: 'ownServers.selectionCleared' });
  const detail = slice.detail?.server.id === server.id ? slice.detail : null;
  const connection = state.connection;
  const phase = serverPhase(server, connection);
  const mayCommand = canCommand(connection);
  const busyElsewhere =
    phase === 'idle' &&
    !server.connected &&
    connection.locationId !== `selfhost:${server.id}` &&
    effectivePhase(connection) !== 'disconnected' &&
    effectivePhase(connection) !== 'failed';
  const rows = grantRows(slice, server.id);
  const panelFailure = failurePlace(slice) === 'panel' ? slice.actionFailure : null;

  return (
    <ScreenFrame testId="ownServers.settings" title={t('serverDeploy.serverSettings.title')} onBack={back}>
      {slice.detailError && !detail && (
        <InlineError testId="ownServers.detail.error">
          {failureText(slice.detailError, i18n)}{' '}
          <Button
            testId="ownServers.detail.retry"
            tier="tertiary"
            onClick={() => dispatch({ type: 'ownServers.selected', serverId: server.id })}
          >
            {t('common.retry')}
          </Button>
        </InlineError>
      )}
      {slice.detailLoading && !detail && <Placeholder count={2} />}
      <SettingsSectionCard icon="server.rack" title={t('serverDeploy.share.fieldServer')}>
        {server.state === 'ready' && (
          <div className="ov-own__connect" data-testid="ownServers.settings.connection" data-phase={phase}>
            {phase === 'connected' ? (
              <Button
                testId="ownServers.settings.disconnect"
                tier="secondary"
                disabled={!mayCommand}
                onClick={() => dispatch({ type: 'connection.disconnectRequested' })}
              >
                {t('serverDeploy.list.disconnect')}
              </Button>
            ) : phase === 'idle' ? (
              <Button
                testId="ownServers.settings.connect"
                disabled={busyElsewhere || !mayCommand}
                onClick={() => dispatch({ type: 'connection.connectRequested', locationId: `selfhost:${server.id}` })}
              >
                {t('serverDeploy.outcome.connect')}
              </Button>
            ) : (
              <span className="ov-own__phase">
                <Spinner size="small" />
                {t(phase === 'connecting' ? 'serverDeploy.list.connecting' : 'serverDeploy.list.disconnecting')}
              </span>
            )}
          </div>
        )}
        <ListRows>
          <ListRow
            title={displayName(server, i18n)}
            detail={`${t(server.origin === 'imported' ? 'serverDeploy.list.imported' : 'serverDeploy.list.managed')} · ${t('serverDeploy.list.added', { p1: shortDate(server.createdAt, i18n.locale) })}`}
          />
          {detail?.address && <ListRow title={t('serverDeploy.access.address')} detail={detail.address} />}
        </ListRows>
        <div className="ov-own__rename">
          <TextField
            testId="ownServers.settings.name"
            label={t('serverDeploy.import.name')}
            placeholder={displayName(server, i18n)}
            value={name}
            maxLength={80}
            onChange={setName}
          />
          {name.trim() !== '' && name !== server.name && (
            <Button
              testId="ownServers.settings.rename"
              tier="secondary"
              onClick={() => {
                dispatch({ type: 'ownServers.renameSubmitted', serverId: server.id, name });
                setName('');
              }}
            >
              {t('serverDeploy.share.rename')}
            </Button>
          )}
        </div>
        {isDeployed(server) && <AccessCard slice={slice} serverId={server.id} confirming={state.shell.confirmation !== null} />}
        {server.state === 'ready' && busyElsewhere && <p className="ov-wizard__note">{t('serverDeploy.list.busyElsewhere')}</p>}
        {server.state === 'ready' && <FailureOf slice={slice} serverId={server.id} kinds={['connect']} />}
        {panelFailure && !['connect', 'access', 'erase', 'forget', 'grants', 'installer'].includes(panelFailure.kind) && (
          <FailureOf slice={slice} serverId={server.id} kinds={[panelFailure.kind]} />
        )}
      </SettingsSectionCard>
      {isDeployed(server) && (
        <SettingsSectionCard icon="person.2" title={t('serverDeploy.share.section')}>
          <ListRows>
            <ListRow
              testId="ownServers.settings.share"
              icon="square.and.arrow.up"
              title={t('serverDeploy.shareFlow.open')}
              disabled={!isShareable(server)}
              detail={
                !isShareable(server)
                  ? t('serverDeploy.shareFlow.notReady')
                  : slice.grantsLoading && slice.grants.length === 0
                    ? t('serverDeploy.share.loading')
                    : slice.grantsError
                      ? t('serverDeploy.share.unavailable')
                      : rows.length > 0
                        ? t('serverDeploy.shareFlow.count', { p1: rows.length })
                        : t('serverDeploy.share.usersEmpty')
              }
              onPress={() => dispatch({ type: 'ownServers.shareOpened' })}
            />
          </ListRows>
        </SettingsSectionCard>
      )}
      {isDeployed(server) && <TrafficCard slice={slice} serverId={server.id} />}
      {isManageable(server) && (
        <SettingsSectionCard icon="arrow.clockwise" title={t('serverDeploy.manage.title')}>
          <p className="ov-wizard__note">{t('serverDeploy.manage.reinstallDetail')}</p>
          <Button
            testId="ownServers.settings.reinstall"
            tier="secondary"
            disabled={isBusy(slice, server.id) || runBusy(slice) || state.shell.confirmation !== null}
            onClick={() => dispatch({ type: 'ownServers.reinstallOpened', serverId: server.id })}
          >
            {t('serverDeploy.list.reinstall')}
          </Button>
        </SettingsSectionCard>
      )}
      <RemovalCard slice={slice} serverId={server.id} confirming={state.shell.confirmation !== null} />
      {slice.phase.kind === 'error' && (
        <InlineError testId="ownServers.settings.listError">{failureText(slice.phase.failure, i18n)}</InlineError>
      )}
    </ScreenFrame>
  );
}

/** Saved access of a deployed server: the credential form, or the saved method with change and forget. */
export function AccessCard({
  slice,
  serverId,
  confirming,
}: {
  readonly slice: OwnServersSlice;
  readonly serverId: string;
  readonly confirming: boolean;
}) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const entry = useRef<CredentialHandle>(null);
  const [replacing, setReplacing] = useState(false);
  const saving = slice.accessSaving.includes(serverId);
  const failed = slice.actionFailure?.serverId === serverId && slice.actionFailure.kind === 'access';
  // A save that ended without a failure leaves replace mode: the saved access is shown again.
  const wasSaving = useRef(saving);
  useEffect(() => {
    if (wasSaving.current && !saving && !failed) setReplacing(false);
    wasSaving.current = saving;
  }, [saving, failed]);
  const server = findServer(slice, serverId);
  if (!server) return null;
  const failure = accessFailure(slice, serverId);
  const traffic = trafficEntry(slice, serverId);
  const busy =
    saving ||
    isBusy(slice, serverId) ||
    traffic?.loading === true ||
    slice.grantsLoading ||
    runOf(slice, serverId)?.runState === 'running' ||
    confirming;

  const save = () => {
    if (saving) return;
    const credential = entry.current?.take();
    if (!credential) {
      entry.current?.demand();
      return;
    }
    // The credential waits under this save's own ticket for the effect that sends it; it never enters an action.
    dispatch({ type: 'ownServers.accessSaveRequested', serverId, credential: handOverSecret(credential) });
  };

  if (hasSavedAccess(server) && !replacing && !failure) {
    return (
      <div className="ov-access" data-testid="ownServers.access.saved">
        <ListRow
          title={t(server.savedAccess === 'key' ? 'serverDeploy.serverAccess.savedKey' : 'serverDeploy.serverAccess.savedPassword')}
          detail={t('serverDeploy.serverAccess.savedDetail')}
          icon="key.fill"
        />
        <div className="ov-own__actions">
          <Button testId="ownServers.access.change" tier="tertiary" disabled={busy} onClick={() => setReplacing(true)}>
            {t('serverDeploy.serverAccess.change')}
          </Button>
          <Button
            testId="ownServers.access.forget"
            tier="tertiary"
            emphasis="danger"
            disabled={busy}
            onClick={() => dispatch({ type: 'ownServers.accessForgetRequested', serverId })}
          >
            {t('serverDeploy.serverAccess.forget')}
          </Button>
        </div>
      </div>
    );
  }
  return (
    <div className="ov-access" data-testid="ownServers.access.form">
      <h3 className="ov-access__title">{t('serverDeploy.serverAccess.title')}</h3>
      <p className="ov-wizard__note">{t(replacing ? 'serverDeploy.serverAccess.replaceDetail' : 'serverDeploy.serverAccess.detail')}</p>
      <CredentialEntry
        ref={entry}
        testId="ownServers.access.entry"
        initialMethod={server.savedAccess === 'key' ? 'key' : 'password'}
        disabled={saving}
        invalid={failure?.safeCode === 'E_HOST_AUTH_REFUSED'}
        onSubmit={save}
      />
      <FailureOf slice={slice} serverId={serverId} kinds={['access']} />
      <div className="ov-own__actions">
        {replacing && (
          <Button testId="ownServers.access.cancel" tier="secondary" onClick={() => setReplacing(false)}>
            {t('common.cancel')}
          </Button>
        )}
        <Button testId="ownServers.access.save" disabled={busy && !saving} onClick={save}>
          {saving && <Spinner size="small" />}
          {t(saving ? 'serverDeploy.serverAccess.saving' : 'serverDeploy.serverAccess.save')}
        </Button>
      </div>
    </div>
  );
}

/** Daily totals over all peers, ascending by day. */
export function dailyTotals(peers: readonly TrafficPeer[]): { day: string; rx: number; tx: number }[] {
  const days = new Map<string, { rx: number; tx: number }>();
  for (const peer of peers)
    for (const day of peer.days) {
      const total = days.get(day.day) ?? { rx: 0, tx: 0 };
      days.set(day.day, { rx: total.rx + day.rx, tx: total.tx + day.tx });
    }
  return [...days.entries()].sort(([a], [b]) => a.localeCompare(b)).map(([day, total]) => ({ day, ...total }));
}

export function chartDays(days: readonly { day: string; rx: number; tx: number }[], locale: string) {
  const format = new Intl.DateTimeFormat(locale, { month: 'numeric', day: 'numeric', timeZone: 'UTC' });
  return days.map((day) => ({ label: format.format(Date.parse(`${day.day}T00:00:00Z`)), down: day.rx, up: day.tx }));
}

function TrafficCard({ slice, serverId }: { readonly slice: OwnServersSlice; readonly serverId: string }) {
  const t = useTranslate();
  const i18n = useI18n();
  const dispatch = useDispatch();
  const entry = trafficEntry(slice, serverId);
  useEffect(() => {
    dispatch({ type: 'ownServers.trafficRequested', serverId });
  }, [dispatch, serverId]);
  const loading = entry?.loading === true;
  const days = entry ? dailyTotals(entry.peers) : [];
  const readAt =
    entry && entry.readAt !== '' ? shortDate(entry.readAt, i18n.locale, { hour: '2-digit', minute: '2-digit', second: '2-digit' }) : null;
  return (
    <SettingsSectionCard
      icon="chart.bar"
      title={t('devices.trafficPeriod')}
      action={
        <Button
          testId="ownServers.traffic.refresh"
          tier="tertiary"
          icon="arrow.clockwise"
          disabled={loading}
          onClick={() => dispatch({ type: 'ownServers.trafficRequested', serverId, refresh: true })}
        >
          {t('common.refresh')}
        </Button>
      }
    >
      <div data-testid="ownServers.traffic">
        {loading && !readAt && <Placeholder count={1} />}
        {entry?.failure && <InlineError testId="ownServers.traffic.failure">{failureText(entry.failure, i18n)}</InlineError>}
        {entry && !loading && !entry.failure && entry.readAt === '' && <p className="ov-wizard__note">{t('devices.trafficNoData')}</p>}
        {entry && readAt && !entry.supported && <AdvisoryNotice>{t('serverDeploy.inspection.installedDetail')}</AdvisoryNotice>}
        {entry?.stale && <AdvisoryNotice tone="warning">{t('notifications.stale.message')}</AdvisoryNotice>}
        {days.length > 0 && <TrafficChart days={chartDays(days, i18n.locale)} label={t('devices.trafficPeriod')} />}
        {loading && readAt && <p className="ov-wizard__note">{t('serverDeploy.list.loading')}</p>}
        {readAt && <p className="ov-wizard__note">{t('serverDeploy.serverAccess.updated', { p1: readAt })}</p>}
        {entry?.supported && readAt && days.length === 0 && <p className="ov-wizard__note">{t('serverDeploy.serverAccess.noTraffic')}</p>}
      </div>
    </SettingsSectionCard>
  );
}

function RemovalCard({
  slice,
  serverId,
  confirming,
}: {
  readonly slice: OwnServersSlice;
  readonly serverId: string;
  readonly confirming: boolean;
}) {
  const t = useTranslate();
  const i18n = useI18n();
  const dispatch = useDispatch();
  const [keepPackages, setKeepPackages] = useState(false);
  const server = findServer(slice, serverId)!;
  const manageable = isManageable(server);
  const busy = isBusy(slice, serverId);
  const run = runOf(slice, serverId);
  const removal = run && run.operation === 'erase' ? run : null;
  const stage = removal ? runningStage(removal) : null;
  return (
    <SettingsSectionCard icon="minus.circle" title={t('serverDeploy.list.removeTitle')}>
      <p className="ov-wizard__note">
        {t(server.origin === 'imported' ? 'serverDeploy.list.removeSharedMessage' : 'serverDeploy.list.removeMessage')}
      </p>
      {manageable && (
        <ToggleRow
          testId="ownServers.removal.keepPackages"
          title={t('serverDeploy.erase.keepPackages')}
          detail={t('serverDeploy.erase.keepPackagesHint')}
          checked={keepPackages}
          onChange={setKeepPackages}
        />
      )}
      <div className="ov-own__actions">
        <Button
          testId="ownServers.removal.forget"
          tier="secondary"
          disabled={busy || confirming}
          onClick={() => dispatch({ type: 'ownServers.forgetRequested', serverId })}
        >
          {t('serverDeploy.list.forget')}
        </Button>
        {manageable && (
          <Button
            testId="ownServers.removal.erase"
            emphasis="danger"
            disabled={busy || confirming}
            onClick={() => dispatch({ type: 'ownServers.eraseRequested', serverId, keepPackages })}
          >
            {busy && !removal && <Spinner size="small" />}
            {t(busy && !removal ? 'serverDeploy.erase.connecting' : 'serverDeploy.list.erase')}
          </Button>
        )}
      </div>
      {busy && !removal && <p className="ov-wizard__note">{t('serverDeploy.erase.connecting')}</p>}
      {removal && removal.runState === 'running' && (
        <div className="ov-removal" data-testid="ownServers.removal.progress">
          <p>
            <Spinner size="small" /> {t('serverDeploy.erase.inProgress')}
          </p>
          {stage && (
            <p className="ov-wizard__note">
              {stageTitle(i18n, stage.stage)} · {t('serverDeploy.status.running')}
            </p>
          )}
          <ProgressBar fraction={runProgress(removal)} label={t('serverDeploy.erase.inProgress')} />
        </div>
      )}
      {removal && isFinished(removal) && (
        <AdvisoryNotice
          tone={removal.runState === 'done' ? 'info' : 'warning'}
          title={t(removal.runState === 'done' ? 'serverDeploy.erase.completedTitle' : 'serverDeploy.erase.outcomeFailedTitle')}
        >
          <span data-testid="ownServers.removal.outcome">
            {removal.runState === 'done' ? t('serverDeploy.erase.completedDetail') : t(failureKey(runFailureCode(removal)))}
          </span>
        </AdvisoryNotice>
      )}
      <FailureOf slice={slice} serverId={serverId} kinds={['erase', 'forget']} />
    </SettingsSectionCard>
  );
}
