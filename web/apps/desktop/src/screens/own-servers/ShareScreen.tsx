import { useEffect, useRef, useState } from 'react';
import {
  Button,
  InlineError,
  ProgressBar,
  QrPlate,
  SettingsSectionCard,
  Spinner,
  TextField,
  TrafficChart,
  useModalLayer,
} from '../../design';
import { useI18n, useTranslate } from '../../i18n';
import { useDispatch, useSelector } from '../../store/hooks';
import { protocolTitle, qrMatrix, type OwnServerDocument } from '../../store/records/own-server';
import {
  accessFailure,
  findServer,
  grantRows,
  hasSavedAccess,
  revocationProgress,
  trafficEntry,
  type GrantRow,
  type OwnServersSlice,
  type Revocation,
} from '../../store/slices/own-servers';
import type { AppState } from '../../store/state';
import { Placeholder, ScreenFrame } from '../shell/ScreenFrame';
import { AccessCard, chartDays } from './ServerSettings';
import { FailureOf, Tabs } from './parts';
import { displayName, failureText, shortDate } from './texts';

const selectState = (state: AppState) => state;
const REVOKED_ROW_MS = 6000;
const COPIED_MS = 2000;

/** The first "Device N" from the number of grants plus one that no grant is already called (without case). */
export function defaultGrantName(names: readonly (string | null)[], template: (n: number) => string): string {
  const taken = new Set(names.filter((name): name is string => !!name).map((name) => name.toLocaleLowerCase()));
  for (let n = names.length + 1; ; n += 1) {
    const name = template(n);
    if (!taken.has(name.toLocaleLowerCase())) return name;
  }
}

export function ShareScreen() {
  const t = useTranslate();
  const i18n = useI18n();
  const dispatch = useDispatch();
  const state = useSelector(selectState);
  const slice = state.ownServers;
  const server = findServer(slice, slice.selectedId);
  const [tab, setTab] = useState<'connection' | 'users'>('connection');
  if (!server) return null;
  const rows = grantRows(slice, server.id);
  const confirming = state.shell.confirmation !== null;
  const tabs = [
    ['connection', t('serverDeploy.share.tabConnection')],
    ['users', rows.length > 0 ? `${t('serverDeploy.share.tabUsers')} · ${rows.length}` : t('serverDeploy.share.tabUsers')],
  ] as const;
  return (
    <ScreenFrame
      testId="ownServers.share"
      title={t('serverDeploy.shareFlow.open')}
      onBack={() => dispatch({ type: 'ownServers.shareClosed' })}
    >
      <div className="ov-own__hero">
        <h2 className="ov-own__title">{displayName(server, i18n)}</h2>
        <p className="ov-own__detail">{t('serverDeploy.shareFlow.detail')}</p>
      </div>
      <Tabs testId="ownServers.share.tab" label={t('serverDeploy.shareFlow.open')} tabs={tabs} value={tab} onChange={setTab} />
      {tab === 'connection' ? (
        <ConnectionTab slice={slice} serverId={server.id} confirming={confirming} />
      ) : (
        <UsersTab slice={slice} serverId={server.id} rows={rows} confirming={confirming} onIssue={() => setTab('connection')} />
      )}
    </ScreenFrame>
  );
}

function ConnectionTab({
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
  const server = findServer(slice, serverId)!;
  const template = (n: number) => t('serverDeploy.shareFlow.defaultName', { p1: n });
  const proposed = defaultGrantName(
    slice.grants.map((grant) => grant.name),
    template,
  );
  const [name, setName] = useState<string | null>(null);
  const typed = name ?? proposed;
  const issued = slice.issuedGrantId ? (slice.grants.find((grant) => grant.id === slice.issuedGrantId) ?? null) : null;
  const protocol = protocolTitle(slice.detail?.protocol ?? server.protocol);
  return (
    <div className="ov-share__tab" role="tabpanel">
      {accessFailure(slice, serverId) && <AccessCard slice={slice} serverId={serverId} confirming={confirming} />}
      {issued && (
        <details
          className="ov-disclosure"
          open={slice.openGrantId === issued.id}
          onToggle={(event) => {
            const open = (event.target as HTMLDetailsElement).open;
            if (open && slice.openGrantId !== issued.id) dispatch({ type: 'ownServers.documentRequested', serverId, grantId: issued.id });
            if (!open && slice.openGrantId === issued.id) dispatch({ type: 'ownServers.documentDismissed' });
          }}
        >
          <summary data-testid="ownServers.share.issued">
            {issued.name ? t('serverDeploy.shareFlow.issued', { p1: issued.name }) : t('serverDeploy.shareFlow.issuedUnnamed')}
            {slice.openGrantId !== issued.id && <span className="ov-disclosure__value">{t('serverDeploy.shareFlow.show')}</span>}
          </summary>
          <DocumentView document={slice.document?.grantId === issued.id ? slice.document : null} />
        </details>
      )}
      {issued && (
        <details className="ov-disclosure">
          <summary>{t('serverDeploy.shareFlow.howTitle')}</summary>
          <ol className="ov-share__steps">
            <li>{t('serverDeploy.shareFlow.howStep1')}</li>
            <li>{t('serverDeploy.shareFlow.howStep2')}</li>
            <li>{t('serverDeploy.shareFlow.howStep3')}</li>
          </ol>
          <p className="ov-wizard__note">{t('serverDeploy.shareFlow.howOther')}</p>
        </details>
      )}
      <SettingsSectionCard icon="plus.circle" title={t('serverDeploy.shareFlow.newTitle')}>
        <p className="ov-wizard__note">{t('serverDeploy.shareFlow.newDetail')}</p>
        <dl className="ov-share__facts">
          <dt>{t('serverDeploy.share.fieldServer')}</dt>
          <dd>{displayName(server, i18n)}</dd>
          {protocol && (
            <>
              <dt>{t('serverDeploy.share.fieldProtocol')}</dt>
              <dd>{protocol}</dd>
            </>
          )}
        </dl>
        <ul className="ov-share__terms">
          <li>{t('serverDeploy.shareFlow.ownKey')}</li>
          <li>{t('serverDeploy.shareFlow.vpnOnly')}</li>
        </ul>
        <TextField
          testId="ownServers.share.name"
          label={t('serverDeploy.share.fieldName')}
          hint={t('serverDeploy.shareFlow.nameHint')}
          value={typed}
          maxLength={80}
          onChange={setName}
        />
        <FailureOf slice={slice} serverId={serverId} kinds={['grants', 'installer']} />
        <Button
          testId="ownServers.share.issue"
          disabled={typed.trim() === '' || slice.grantsLoading}
          onClick={() => {
            dispatch({ type: 'ownServers.grantIssueRequested', serverId, name: typed.trim(), variantId: null });
            setName(null);
          }}
        >
          {slice.grantsLoading && <Spinner size="small" />}
          {t('serverDeploy.share.issue')}
        </Button>
      </SettingsSectionCard>
    </div>
  );
}

function UsersTab({
  slice,
  serverId,
  rows,
  confirming,
  onIssue,
}: {
  readonly slice: OwnServersSlice;
  readonly serverId: string;
  readonly rows: readonly GrantRow[];
  readonly confirming: boolean;
  readonly onIssue: () => void;
}) {
  const t = useTranslate();
  const i18n = useI18n();
  const dispatch = useDispatch();
  const server = findServer(slice, serverId)!;
  const traffic = trafficEntry(slice, serverId);
  const saved = hasSavedAccess(server);
  useEffect(() => {
    dispatch({ type: 'ownServers.trafficRequested', serverId, refresh: saved });
    // Once when the tab is shown.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [dispatch, serverId]);
  const revocation = slice.revocation && slice.revocation.serverId === serverId ? slice.revocation : null;
  const finished = revocation?.outcome === 'done' ? revocation : null;
  const access = accessFailure(slice, serverId);
  const trafficFailed = traffic?.failure && !access ? traffic.failure : null;
  const installerAttention = traffic?.installer === 'outdated' || traffic?.installerUpdating;

  const shown: (GrantRow | Revocation)[] = [...rows];
  if (finished && !rows.some((row) => row.id === finished.grantId)) shown.splice(Math.min(finished.position, shown.length), 0, finished);

  return (
    <div className="ov-share__tab" role="tabpanel">
      {(!saved || access) && <AccessCard slice={slice} serverId={serverId} confirming={confirming} />}
      {slice.grantsError && (
        <InlineError testId="ownServers.grants.error">
          {failureText(slice.grantsError, i18n)}{' '}
          <Button testId="ownServers.grants.retry" tier="tertiary" onClick={() => dispatch({ type: 'ownServers.selected', serverId })}>
            {t('common.retry')}
          </Button>
        </InlineError>
      )}
      {(slice.grantsLoading || traffic?.loading) && rows.length === 0 && !revocation && <Placeholder count={2} />}
      {trafficFailed && (
        <InlineError testId="ownServers.users.trafficFailed">
          {t('serverDeploy.share.unavailable')}{' '}
          <Button
            testId="ownServers.users.retry"
            tier="tertiary"
            onClick={() => dispatch({ type: 'ownServers.trafficRequested', serverId, refresh: true })}
          >
            {t('common.retry')}
          </Button>
        </InlineError>
      )}
      {rows.length === 0 && !finished && !slice.grantsLoading && !slice.grantsError ? (
        <div className="ov-own__hero" data-testid="ownServers.users.empty">
          <h3 className="ov-own__title">{t('serverDeploy.share.usersEmpty')}</h3>
          <p className="ov-own__detail">{t('serverDeploy.share.usersEmptyDetail')}</p>
          <Button testId="ownServers.users.issue" onClick={onIssue}>
            {t('serverDeploy.share.issue')}
          </Button>
        </div>
      ) : (
        <>
          {installerAttention && (
            <div className="ov-advisory-notice" data-tone="warning" data-testid="ownServers.installer">
              <div className="ov-advisory-notice__text">
                <div className="ov-advisory-notice__title">{t('serverDeploy.installer.outdatedTitle')}</div>
                <div className="ov-advisory-notice__message">
                  {traffic?.installerUpdating ? t('serverDeploy.installer.updating') : t('serverDeploy.installer.outdatedDetail')}
                </div>
                {!traffic?.installerUpdating && (
                  <Button
                    testId="ownServers.installer.update"
                    tier="secondary"
                    onClick={() => dispatch({ type: 'ownServers.installerUpdateRequested', serverId })}
                  >
                    {t('serverDeploy.share.historyUpdate')}
                  </Button>
                )}
              </div>
            </div>
          )}
          <ul className="scene-stack ov-grants">
            {shown.map((row) =>
              'outcome' in row ? (
                <RevokedRow key={`revoked-${row.grantId}`} revocation={row} />
              ) : (
                <GrantRowView
                  key={row.id}
                  slice={slice}
                  serverId={serverId}
                  row={row}
                  revocation={revocation?.grantId === row.id ? revocation : null}
                />
              ),
            )}
          </ul>
          <FailureOf slice={slice} serverId={serverId} kinds={['grants', 'installer']} />
        </>
      )}
    </div>
  );
}

function activityKey(row: GrantRow, read: boolean): string {
  const activity = read ? (row.peer?.activity ?? null) : null;
  if (activity === 'seen' || activity === 'carried') return 'serverDeploy.share.markerActive';
  if (activity === 'never') return 'serverDeploy.share.markerNeverUsed';
  return 'serverDeploy.share.markerUnknownActivity';
}

function GrantRowView({
  slice,
  serverId,
  row,
  revocation,
}: {
  readonly slice: OwnServersSlice;
  readonly serverId: string;
  readonly row: GrantRow;
  readonly revocation: Revocation | null;
}) {
  const t = useTranslate();
  const i18n = useI18n();
  const dispatch = useDispatch();
  const [name, setName] = useState<string | null>(null);
  const open = slice.openGrantId === row.id;
  const read = (trafficEntry(slice, serverId)?.readAt ?? '') !== '';
  const title = row.name || (row.kind === 'device' ? t('serverDeploy.shareFlow.thisComputer') : row.id);
  const detail = [
    row.kind === 'device' ? t('serverDeploy.share.thisDevice') : null,
    row.kind === 'other' ? t('serverDeploy.shareFlow.issuedElsewhere') : null,
    row.variantLabel,
    t(activityKey(row, read)),
    row.issuedAt ? t('serverDeploy.shareFlow.issuedOn', { p1: shortDate(row.issuedAt, i18n.locale) }) : null,
  ]
    .filter(Boolean)
    .join(' · ');
  const typed = name ?? row.name ?? '';
  const revoking = slice.revocation?.outcome === 'running';
  return (
    <li className="ov-grant" data-testid={`ownServers.grant.${row.id}`} data-kind={row.kind}>
      <details
        open={open}
        onToggle={(event) => {
          const nowOpen = (event.target as HTMLDetailsElement).open;
          if (nowOpen && !open) dispatch({ type: 'ownServers.documentRequested', serverId, grantId: row.id });
          if (!nowOpen && open) dispatch({ type: 'ownServers.documentDismissed' });
        }}
      >
        <summary>
          <span className="ov-grant__title">{title}</span>
          <span className="ov-grant__detail">{detail}</span>
        </summary>
        <div className="ov-grant__body">
          <div className="ov-own__rename">
            <TextField
              testId={`ownServers.grant.${row.id}.name`}
              label={t('serverDeploy.share.fieldName')}
              value={typed}
              maxLength={80}
              onChange={setName}
            />
            {typed.trim() !== '' && typed.trim() !== (row.name ?? '') && (
              <Button
                testId={`ownServers.grant.${row.id}.rename`}
                tier="secondary"
                disabled={slice.grantsLoading}
                onClick={() => {
                  dispatch({ type: 'ownServers.grantRenameSubmitted', serverId, grantId: row.id, name: typed });
                  setName(null);
                }}
              >
                {t('serverDeploy.share.rename')}
              </Button>
            )}
          </div>
          {row.kind === 'shared' ? (
            <DocumentView document={slice.document?.grantId === row.id ? slice.document : null} />
          ) : (
            <p className="ov-wizard__note">
              {t(row.kind === 'device' ? 'serverDeploy.shareFlow.codeDevice' : 'serverDeploy.shareFlow.codeElsewhere')}
            </p>
          )}
          {row.peer && row.peer.days.length > 0 && <TrafficChart days={chartDays(row.peer.days, i18n.locale)} label={title} />}
        </div>
      </details>
      {row.kind !== 'device' && (
        <Button
          testId={`ownServers.grant.${row.id}.revoke`}
          tier="tertiary"
          emphasis="danger"
          disabled={revoking}
          onClick={() => dispatch({ type: 'ownServers.grantRevokeRequested', serverId, grantId: row.id })}
        >
          {t('serverDeploy.share.revoke')}
        </Button>
      )}
      {revocation && revocation.outcome !== 'done' && <RevocationStrip revocation={revocation} />}
    </li>
  );
}

const STEPS = [
  ['connecting', 'Connect'],
  ['removing', 'Remove'],
  ['checking', 'Verify'],
  ['saving', 'Save'],
] as const;

function Rail({ revocation }: { readonly revocation: Revocation }) {
  const t = useTranslate();
  const active = STEPS.findIndex(([step]) => step === revocation.step);
  return (
    <ol className="ov-wizard__rail ov-wizard__rail--small">
      {STEPS.map(([step, name], index) => (
        <li
          key={step}
          data-active={index === active && revocation.outcome !== 'done' ? 'true' : undefined}
          data-done={index < active || revocation.outcome === 'done' ? 'true' : undefined}
        >
          {t(`serverDeploy.shareFlow.revocation.step${name}`)}
        </li>
      ))}
    </ol>
  );
}

function RevocationStrip({ revocation }: { readonly revocation: Revocation }) {
  const t = useTranslate();
  const i18n = useI18n();
  const dispatch = useDispatch();
  const [now, setNow] = useState(() => Date.now());
  const running = revocation.outcome === 'running';
  useEffect(() => {
    if (!running) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [running]);
  const name = STEPS.find(([step]) => step === revocation.step)?.[1] ?? 'Connect';
  return (
    <div className="ov-revocation" data-testid="ownServers.revocation" data-outcome={revocation.outcome} aria-live="polite">
      <Rail revocation={revocation} />
      <ProgressBar fraction={revocationProgress(revocation)} label={t('serverDeploy.shareFlow.revocation.label')} />
      {running ? (
        <p className="ov-wizard__note">
          {t(`serverDeploy.shareFlow.revocation.now${name}`)}
          {revocation.startedAtMs !== null &&
            ` · ${t('serverDeploy.shareFlow.revocation.elapsed', { p1: Math.max(0, Math.floor((now - revocation.startedAtMs) / 1000)) })}`}
        </p>
      ) : (
        <div>
          <p className="ov-revocation__failed">{t(`serverDeploy.shareFlow.revocation.failed${name}`)}</p>
          {revocation.error && <p className="ov-wizard__note">{failureText(revocation.error, i18n)}</p>}
          <div className="ov-own__actions">
            <Button
              testId="ownServers.revocation.retry"
              tier="secondary"
              onClick={() =>
                dispatch({ type: 'ownServers.grantRevokeConfirmed', serverId: revocation.serverId, grantId: revocation.grantId })
              }
            >
              {t('common.retry')}
            </Button>
            <Button
              testId="ownServers.revocation.close"
              tier="tertiary"
              onClick={() => dispatch({ type: 'ownServers.grantRevocationDismissed' })}
            >
              {t('common.close')}
            </Button>
          </div>
        </div>
      )}
    </div>
  );
}

function RevokedRow({ revocation }: { readonly revocation: Revocation }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  useEffect(() => {
    const timer = setTimeout(() => dispatch({ type: 'ownServers.grantRevocationDismissed' }), REVOKED_ROW_MS);
    return () => clearTimeout(timer);
  }, [dispatch]);
  return (
    <li className="ov-grant ov-grant--revoked" data-testid="ownServers.revoked">
      <div className="ov-revocation" data-outcome="done">
        <p className="ov-grant__title">{t('serverDeploy.shareFlow.revocation.done', { p1: revocation.grantName })}</p>
        <p className="ov-wizard__note">
          {t(revocation.alreadyGone ? 'serverDeploy.shareFlow.revocation.goneDetail' : 'serverDeploy.shareFlow.revocation.doneDetail')}
        </p>
        <Rail revocation={revocation} />
        <ProgressBar fraction={1} label={t('serverDeploy.shareFlow.revocation.label')} />
        <Button testId="ownServers.revoked.close" tier="tertiary" onClick={() => dispatch({ type: 'ownServers.grantRevocationDismissed' })}>
          {t('common.close')}
        </Button>
      </div>
    </li>
  );
}

/** A grant's connection document: its QR code, validated before it is drawn, and ways to save or copy it. */
export function DocumentView({ document }: { readonly document: OwnServerDocument | null }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const [large, setLarge] = useState(false);
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copied]);
  useEffect(() => {
    if (!large) return;
    // The window grows for the large code and gets its size back when the code closes.
    dispatch({ type: 'ownServers.largeCodeShown' });
    return () => dispatch({ type: 'ownServers.largeCodeClosed' });
  }, [large, dispatch]);
  // The large code is a layer of the one Escape stack: a press closes it alone, never the route under it as
  // well, and the focus goes back to the control that enlarged it.
  const largeLayer = useRef<HTMLDivElement>(null);
  useModalLayer(largeLayer, large, { onEscape: () => setLarge(false) });
  if (!document) return <Placeholder count={2} />;
  const matrix = qrMatrix(document);
  return (
    <div className="ov-document" data-testid="ownServers.document">
      <p className="ov-document__file">{document.fileName}</p>
      {matrix ? (
        <button
          type="button"
          className="ov-document__qr"
          data-testid="ownServers.document.qr"
          aria-label={t('serverDeploy.shareFlow.enlargeQr')}
          onClick={() => setLarge(true)}
        >
          <QrPlate matrix={matrix} size={180} label={document.fileName} />
        </button>
      ) : (
        <p className="ov-wizard__note" data-testid="ownServers.document.qrUnavailable">
          {t('serverDeploy.share.qrUnavailable')}
        </p>
      )}
      <div className="ov-own__actions">
        {matrix && (
          <Button testId="ownServers.document.enlarge" tier="tertiary" onClick={() => setLarge(true)}>
            {t('serverDeploy.shareFlow.enlargeQr')}
          </Button>
        )}
        <Button
          testId="ownServers.document.save"
          tier="secondary"
          icon="square.and.arrow.down"
          onClick={() => dispatch({ type: 'ownServers.documentSaveRequested' })}
        >
          {t('serverDeploy.shareFlow.saveFile')}
        </Button>
        <Button
          testId="ownServers.document.copy"
          tier="secondary"
          icon="doc.on.doc"
          onClick={() => {
            dispatch({ type: 'ownServers.documentCopyRequested' });
            setCopied(true);
          }}
        >
          {t(copied ? 'serverDeploy.share.copied' : 'serverDeploy.share.copy')}
        </Button>
      </div>
      <p className="ov-wizard__note">{t('serverDeploy.share.shownOnce')}</p>
      {large && matrix && (
        <div
          ref={largeLayer}
          className="ov-qr-layer"
          role="dialog"
          aria-modal="true"
          aria-label={document.fileName}
          data-testid="ownServers.document.large"
        >
          <button type="button" className="ov-document__qr" aria-label={t('common.close')} onClick={() => setLarge(false)}>
            <QrPlate matrix={matrix} size={420} label={document.fileName} />
          </button>
          <Button testId="ownServers.document.closeLarge" tier="secondary" onClick={() => setLarge(false)}>
            {t('common.close')}
          </Button>
        </div>
      )}
    </div>
  );
}
