import { describe, expect, it } from 'vitest';
import { kinds, reduce, stateWith } from '../../../test/store-harness';
import { mapProbe, mapRun, mapServer, type OwnServer, type OwnServerRun } from '../records/own-server';
import type { Credential } from '../pending-credential';
import type { SecretTicket } from '../secret-channel';
import type { Action, Effect } from '../types';
import { closedWizard, grantRows, initialOwnServers, ownServersStep, type OwnServersSlice } from './own-servers';

// A save's credential as the slice sees it: only a ticket, never the secret.
const TICKET = 'secret-1' as SecretTicket<Credential>;

const server = (id: string, patch: Partial<Record<keyof OwnServer, unknown>> = {}): OwnServer =>
  mapServer({
    id,
    name: `Box ${id}`,
    origin: 'deployed',
    state: 'ready',
    createdAt: '2025-01-31T10:00:00Z',
    savedAccess: 'key',
    ...patch,
  })!;

const run = (serverId: string, revision: number, state = 'running', operation = 'deploy', stages: unknown[] = []): OwnServerRun =>
  mapRun({ serverId, operation, state, revision, elapsedMs: 0, stages })!;

// Whether the own-server screen is on view: failures show in it, else as a snackbar.
type View = Pick<OwnServersSlice, 'screenShown'>;
const shown: View = { screenShown: true };
const hidden: View = { screenShown: false };

const base = (patch: Partial<OwnServersSlice> = {}): OwnServersSlice => ({
  ...initialOwnServers,
  phase: { kind: 'content' },
  screenShown: true,
  servers: [
    server('s1'),
    server('s2', { savedAccess: null }),
    server('imp', { origin: 'imported' }),
    server('busy', { state: 'deploying' }),
  ],
  ...patch,
});

const openWizard = (patch: Partial<OwnServersSlice['wizard']> = {}) => ({ ...closedWizard, step: 'access' as const, ...patch });

function step(slice: OwnServersSlice, view: View, ...actions: Action[]) {
  let current = slice.screenShown === view.screenShown ? slice : { ...slice, ...view };
  const effects: Effect[] = [];
  let shell: unknown = undefined;
  for (const action of actions) {
    const result = ownServersStep(current, action);
    current = result.slice;
    effects.push(...result.effects);
    if (result.shell) shell = result.shell;
  }
  return {
    slice: current,
    effects,
    shell: shell as { confirmation?: { confirm: Action } | null; snackbar?: { messageKey: string } } | undefined,
  };
}

const probe = (patch: Record<string, unknown> = {}) =>
  mapProbe({
    resolved: { status: 'passed' },
    portOpen: { status: 'passed' },
    signedIn: { status: 'passed' },
    hostKey: { fingerprint: 'SHA256:abc', algorithm: 'ssh-ed25519' },
    ...patch,
  });

describe('actions whose condition fails change nothing', () => {
  const withGrants = base({
    selectedId: 's1',
    grants: [{ id: 'g1', name: 'Laptop', issuedAt: null, variantId: null, variantRank: null, variantLabel: null }],
  });
  it.each<[string, OwnServersSlice, Action]>([
    ['a refresh while unsupported', { ...base(), supported: false }, { type: 'ownServers.refreshRequested' }],
    ['a list event with the same list', base(), { type: 'ownServers.listChanged', servers: base().servers }],
    ['selecting a server not listed', base(), { type: 'ownServers.selected', serverId: 'nope' }],
    ['clearing with nothing selected', base(), { type: 'ownServers.selectionCleared' }],
    [
      'a detail of another server',
      base({ selectedId: 's1' }),
      {
        type: 'ownServers.detailLoaded',
        detail: { server: server('s2'), variants: [], address: null, sshPort: null, sshUser: null, protocol: null },
        deployment: null,
      },
    ],
    ['opening the wizard while a run runs', base({ deployment: run('s1', 1) }), { type: 'ownServers.wizardOpened' }],
    ['closing a closed wizard', base(), { type: 'ownServers.wizardClosed' }],
    [
      'a step change while busy',
      base({ wizard: openWizard({ busy: true }) }),
      { type: 'ownServers.wizardStepChanged', step: 'choosePlan' },
    ],
    [
      'back to access while reinstalling',
      base({ wizard: openWizard({ step: 'choosePlan', redeployServerId: 's1' }) }),
      { type: 'ownServers.wizardStepChanged', step: 'access' },
    ],
    ['the same address', base({ wizard: openWizard({ address: 'a' }) }), { type: 'ownServers.addressChanged', value: 'a' }],
    ['an address with the wizard closed', base(), { type: 'ownServers.addressChanged', value: 'a' }],
    [
      'a probe failure without a probe',
      base({ wizard: openWizard() }),
      { type: 'ownServers.probeFailed', error: { messageKey: 'x', safeCode: null, retryable: true } },
    ],
    [
      'trusting a key without a question',
      base({ wizard: openWizard() }),
      { type: 'ownServers.probeHostKeyTrusted', fingerprint: 'SHA256:abc' },
    ],
    ['accepting a host key outside its step', base({ wizard: openWizard() }), { type: 'ownServers.hostKeyAccepted' }],
    [
      'cancelling without a running run',
      base({ deployment: run('s1', 3, 'done') }),
      { type: 'ownServers.cancelRequested', serverId: 's1' },
    ],
    ['erasing an imported server', base(), { type: 'ownServers.eraseRequested', serverId: 'imp', keepPackages: false }],
    ['erasing a busy server', base({ busy: ['s1'] }), { type: 'ownServers.eraseConfirmed', serverId: 's1', keepPackages: false }],
    ['reinstalling while deploying', base(), { type: 'ownServers.reinstallOpened', serverId: 'busy' }],
    ['forgetting a deploying server', base(), { type: 'ownServers.forgetRequested', serverId: 'busy' }],
    ['a blank rename', base(), { type: 'ownServers.renameSubmitted', serverId: 's1', name: '  ' }],
    ['sharing an imported server', base({ selectedId: 'imp' }), { type: 'ownServers.shareOpened' }],
    ['grants of a server not selected', withGrants, { type: 'ownServers.grantsLoaded', serverId: 's2', grants: [] }],
    [
      'issuing while grants load',
      { ...withGrants, grantsLoading: true },
      { type: 'ownServers.grantIssueRequested', serverId: 's1', name: 'A', variantId: null },
    ],
    [
      'a document of a grant not open',
      withGrants,
      { type: 'ownServers.documentProduced', document: { grantId: 'g1', fileName: 'f', text: 't', qrSize: 21, qrModules: '' } },
    ],
    ['copying without a document', withGrants, { type: 'ownServers.documentCopyRequested' }],
    [
      'dismissing a running revocation',
      {
        ...withGrants,
        revocation: {
          serverId: 's1',
          grantId: 'g1',
          grantName: 'Laptop',
          position: 0,
          step: 'connecting',
          outcome: 'running',
          alreadyGone: false,
          error: null,
          startedAtMs: null,
        },
      },
      { type: 'ownServers.grantRevocationDismissed' },
    ],
    ['a blank import', base({ import: { document: '  ', name: '', busy: false, failure: null } }), { type: 'ownServers.importSubmitted' }],
    ['clearing an empty journal', base(), { type: 'ownServers.journalClearRequested' }],
    ['a transcript without its server', base(), { type: 'ownServers.transcriptRequested' }],
  ])('%s', (_name, slice, action) => {
    const result = step(slice, shown, action);
    expect(result.slice).toBe(slice);
    expect(result.effects).toEqual([]);
    expect(result.shell).toBeUndefined();
  });
});

describe('the list', () => {
  it('loads on a ready link and on opening its screen, but not again while it is shown', () => {
    expect(kinds(step(base(), hidden, { type: 'service.linkChanged', link: 'ready' }).effects)).toEqual(['ownServer.load']);
    expect(kinds(step(base(), hidden, { type: 'shell.settingsRouteOpened', route: 'serverDeploy' }).effects)).toEqual([
      'ownServer.load',
      'ownServer.loadJournal',
    ]);
    expect(step(base(), shown, { type: 'shell.settingsRouteOpened', route: 'serverDeploy' }).effects).toEqual([]);
  });

  it('a loaded list drops a selection no longer listed and empties busy; a list event keeps busy', () => {
    const slice = base({ selectedId: 's2', busy: ['s1'], shareOpen: true });
    const loaded = step(slice, shown, { type: 'ownServers.loaded', servers: [server('s1')] }).slice;
    expect(loaded).toMatchObject({ selectedId: null, busy: [], shareOpen: false });
    const changed = step(slice, shown, {
      type: 'ownServers.listChanged',
      servers: [server('s1'), server('s2', { savedAccess: null })],
    }).slice;
    expect(changed).toMatchObject({ selectedId: 's2', busy: ['s1'] });
  });

  it('the engine without own servers turns the feature off', () => {
    const slice = step(base(), shown, { type: 'ownServers.unavailable' }).slice;
    expect(slice).toMatchObject({ supported: false, phase: { kind: 'empty', reason: 'ownServers.unavailable' } });
    expect(step(slice, shown, { type: 'service.linkChanged', link: 'ready' }).effects).toEqual([]);
  });

  it('selecting a shareable server loads its detail and grants; an imported one only its detail', () => {
    expect(step(base(), shown, { type: 'ownServers.selected', serverId: 's1' })).toMatchObject({
      slice: { selectedId: 's1', detailLoading: true, grantsLoading: true },
      effects: [
        { kind: 'ownServer.loadDetail', serverId: 's1' },
        { kind: 'ownServer.loadGrants', serverId: 's1' },
      ],
    });
    expect(kinds(step(base(), shown, { type: 'ownServers.selected', serverId: 'imp' }).effects)).toEqual(['ownServer.loadDetail']);
  });
});

describe('followed runs', () => {
  const following = base({ deployment: run('s1', 5) });

  it('the revision already followed changes nothing, nor does a lower one through any route', () => {
    expect(step(following, shown, { type: 'ownServers.deploymentChanged', deployment: run('s1', 5, 'done') }).slice).toBe(following);
    expect(step(following, shown, { type: 'ownServers.deploymentChanged', deployment: run('s1', 4) }).slice).toBe(following);
    const detail = { server: server('s1'), variants: [], address: null, sshPort: null, sshUser: null, protocol: null };
    const selected = { ...following, selectedId: 's1' };
    expect(step(selected, shown, { type: 'ownServers.detailLoaded', detail, deployment: run('s1', 2) }).slice.deployment?.revision).toBe(5);
    expect(step(following, shown, { type: 'ownServers.deployAccepted', deployment: run('s1', 3) }).slice.deployment?.revision).toBe(5);
    expect(step(following, shown, { type: 'ownServers.deployAccepted', deployment: run('s2', 1) }).slice.deployment?.serverId).toBe('s2');
  });

  it('a deployment that finishes moves the wizard to its outcome and reloads once', () => {
    const deploying = { ...following, wizard: openWizard({ step: 'deploying', serverId: 's1', busy: true }) };
    const first = step(deploying, shown, { type: 'ownServers.deploymentChanged', deployment: run('s1', 6, 'done') });
    expect(first.slice.wizard).toMatchObject({ step: 'outcome', busy: false, failure: null });
    expect(kinds(first.effects)).toEqual(['ownServer.load', 'ownServer.loadJournal']);
    expect(step(first.slice, shown, { type: 'ownServers.deploymentChanged', deployment: run('s1', 7, 'done') }).effects).toEqual([]);
  });

  it('a reinstall erases first: a removal done starts the redeployment, a failed one ends at the outcome', () => {
    const opened = step(
      base({ detail: { server: server('s1'), variants: [], address: '203.0.113.7', sshPort: null, sshUser: null, protocol: 'awg' } }),
      shown,
      { type: 'ownServers.reinstallOpened', serverId: 's1' },
    ).slice;
    expect(opened.wizard).toMatchObject({ step: 'choosePlan', redeployServerId: 's1', address: '203.0.113.7', name: 'Box s1' });
    const asked = step(
      opened,
      shown,
      { type: 'ownServers.protocolChanged', protocolId: 'hysteria2' },
      { type: 'ownServers.reinstallRequested' },
    );
    expect(asked.shell?.confirmation?.confirm).toEqual({ type: 'ownServers.reinstallConfirmed', serverId: 's1' });
    const confirmed = step(asked.slice, shown, asked.shell!.confirmation!.confirm);
    expect(confirmed.effects).toEqual([{ kind: 'ownServer.erase', serverId: 's1', keepPackages: false }]);
    expect(confirmed.slice).toMatchObject({
      reinstallServerId: 's1',
      busy: ['s1'],
      wizard: { step: 'deploying', busy: true, serverId: 's1' },
    });

    const removed = step(confirmed.slice, shown, { type: 'ownServers.deploymentChanged', deployment: run('s1', 9, 'done', 'erase') });
    expect(removed.effects[0]).toEqual({
      kind: 'ownServer.redeploy',
      serverId: 's1',
      plan: expect.objectContaining({ protocolId: 'hysteria2' }),
    });
    expect(removed.effects[0]).not.toHaveProperty('plan.listenPort');
    expect(removed.slice).toMatchObject({ reinstallServerId: null, deployment: null, busy: [], wizard: { step: 'deploying', busy: true } });

    const failed = step(confirmed.slice, shown, { type: 'ownServers.deploymentChanged', deployment: run('s1', 9, 'failed', 'erase') });
    expect(failed.slice).toMatchObject({ reinstallServerId: null, wizard: { step: 'outcome', busy: false } });
    expect(kinds(failed.effects)).not.toContain('ownServer.redeploy');
  });

  it('a removal that does not belong to a reinstall leaves the wizard alone and frees the server', () => {
    const slice = base({ busy: ['s1'], wizard: openWizard({ step: 'deploying', serverId: 's1' }) });
    const next = step(slice, shown, { type: 'ownServers.deploymentChanged', deployment: run('s1', 1, 'done', 'erase') }).slice;
    expect(next).toMatchObject({ busy: [], wizard: { step: 'deploying' } });
  });

  it('an erase failure during a reinstall goes to the wizard as a rejected deployment', () => {
    const slice = base({
      reinstallServerId: 's1',
      wizard: openWizard({ step: 'deploying', redeployServerId: 's1', serverId: 's1', busy: true }),
    });
    const error = { messageKey: 'serverDeploy.client.unreachable', safeCode: 'E_HOST_UNREACHABLE', retryable: true };
    const next = step(slice, hidden, { type: 'ownServers.actionFailed', serverId: 's1', kind: 'erase', error });
    expect(next.slice).toMatchObject({ reinstallServerId: null, actionFailure: null, wizard: { step: 'outcome', failure: error } });
    expect(next.shell).toBeUndefined();
  });
});

describe('the host key', () => {
  const checked = base({
    wizard: openWizard({ address: 'h', probe: { ...probe(), running: false, failure: null }, hostKeyTrusted: 'SHA256:abc' }),
  });

  it.each<[string, Action, string]>([
    ['a changed address empties it', { type: 'ownServers.addressChanged', value: 'other' }, ''],
    ['a changed port empties it', { type: 'ownServers.sshPortChanged', value: '2222' }, ''],
    ['a changed user keeps it', { type: 'ownServers.sshUserChanged', sshUser: 'admin' }, 'SHA256:abc'],
    ['a probe that reports a changed key empties it', { type: 'ownServers.probed', result: probe({ code: 'E_HOST_KEY_CHANGED' }) }, ''],
    [
      'a probe with a new fingerprint does not trust it',
      { type: 'ownServers.probed', result: probe({ hostKey: { fingerprint: 'SHA256:new' } }) },
      'SHA256:abc',
    ],
    [
      'a rejected deployment for a changed key empties it',
      { type: 'ownServers.deployRejected', error: { messageKey: 'k', safeCode: 'E_HOST_KEY_CHANGED', retryable: false } },
      '',
    ],
  ])('%s', (_name, action, trusted) => {
    expect(step(checked, shown, action).slice.wizard.hostKeyTrusted).toBe(trusted);
  });

  it('only the fingerprint asked about can be trusted, and a declined key asks nothing more', () => {
    const asked = base({ wizard: openWizard({ probe: { ...probe(), running: false, failure: null } }) });
    expect(step(asked, shown, { type: 'ownServers.probeHostKeyTrusted', fingerprint: 'SHA256:other' }).slice).toBe(asked);
    expect(step(asked, shown, { type: 'ownServers.probeHostKeyTrusted', fingerprint: 'SHA256:abc' }).slice.wizard.hostKeyTrusted).toBe(
      'SHA256:abc',
    );
    const declined = step(asked, shown, { type: 'ownServers.probeHostKeyDeclined' }).slice;
    expect(declined.wizard).toMatchObject({ hostKeyDeclined: true, hostKeyTrusted: '' });
    expect(step(declined, shown, { type: 'ownServers.probeHostKeyTrusted', fingerprint: 'SHA256:abc' }).slice).toBe(declined);
  });

  it('the engine asking during the deployment is answered through the effect', () => {
    const target = { address: '203.0.113.5', sshUser: 'root', sshPort: null, name: null, hostKeyFingerprint: null };
    const deploying = step(base({ wizard: openWizard() }), shown, { type: 'ownServers.deployRequested', target }).slice;
    const asked = step(deploying, shown, {
      type: 'ownServers.hostKeyQuestioned',
      serverId: 'new',
      fingerprint: 'SHA256:k',
      algorithm: null,
    }).slice;
    expect(asked.wizard).toMatchObject({ step: 'confirmHostKey', busy: false, serverId: 'new' });
    expect(step(asked, shown, { type: 'ownServers.hostKeyAccepted' })).toMatchObject({
      slice: { wizard: { step: 'deploying', busy: true, hostKey: null } },
      effects: [{ kind: 'ownServer.acceptHostKey', serverId: 'new', fingerprint: 'SHA256:k', accepted: true }],
    });
    expect(step(asked, shown, { type: 'ownServers.hostKeyRejected' }).slice.wizard).toMatchObject({ step: 'access', busy: false });
  });
});

describe('wizard plan fields', () => {
  it('a protocol change resets port and MTU to its family; automatic also clears transport and cover', () => {
    const wizard = openWizard({ transportId: 'xhttp', coverKind: 'borrowed', coverSite: 'example.org' });
    const reality = step(base({ wizard }), shown, { type: 'ownServers.protocolChanged', protocolId: 'vless_reality' }).slice.wizard;
    expect(reality.tuning).toMatchObject({ listenPort: '443', mtu: '1280' });
    expect(reality).toMatchObject({ transportId: 'xhttp', coverKind: 'borrowed' });
    const automatic = step(base({ wizard: reality }), shown, { type: 'ownServers.protocolChanged', protocolId: '' }).slice.wizard;
    expect(automatic).toMatchObject({
      transportId: '',
      coverKind: 'automatic',
      coverSite: '',
      tuning: { listenPort: '51820', mtu: '1420' },
    });
  });

  it('the DNS check survives only for an own domain', () => {
    const coverDns = { running: false, verdict: 'ok', expected: [], found: [], extra: [], failure: null };
    const wizard = openWizard({ coverKind: 'own', coverDns });
    expect(step(base({ wizard }), shown, { type: 'ownServers.coverKindChanged', coverKind: 'own' }).slice.wizard.coverDns).toBe(coverDns);
    expect(step(base({ wizard }), shown, { type: 'ownServers.coverKindChanged', coverKind: 'borrowed' }).slice.wizard.coverDns).toBeNull();
    expect(step(base({ wizard }), shown, { type: 'ownServers.coverDomainChanged', coverDomain: 'x.org' }).slice.wizard.coverDns).toBeNull();
  });
});

describe('traffic', () => {
  it('a refresh for a server without saved access shows the access failure instead of calling the engine', () => {
    const result = step(base({ selectedId: 's2' }), shown, { type: 'ownServers.trafficRequested', serverId: 's2', refresh: true });
    expect(result.effects).toEqual([]);
    expect(result.slice.actionFailure).toMatchObject({
      serverId: 's2',
      kind: 'access',
      error: { safeCode: 'E_CREDENTIAL_REQUIRED', retryable: false },
    });
  });

  it('an answer to an older request is ignored; the current one is kept', () => {
    const twice = step(
      base(),
      shown,
      { type: 'ownServers.trafficRequested', serverId: 's1' },
      { type: 'ownServers.trafficRequested', serverId: 's1' },
    );
    expect(twice.effects).toMatchObject([{ requestId: 1 }, { requestId: 2 }]);
    const report = {
      serverId: 's1',
      supported: true,
      retainedDays: 30,
      readAt: '2025-01-31T10:00:00Z',
      stale: false,
      installer: null,
      peers: [],
    };
    expect(step(twice.slice, shown, { type: 'ownServers.trafficLoaded', traffic: report, requestId: 1 }).slice).toBe(twice.slice);
    const loaded = step(twice.slice, shown, { type: 'ownServers.trafficLoaded', traffic: report, requestId: 2 }).slice;
    expect(loaded.traffic[0]).toMatchObject({ loading: false, readAt: report.readAt, requestId: 2 });
  });

  it('saving access clears the needs-access failures of that server', () => {
    const failed = step(base(), shown, { type: 'ownServers.trafficRequested', serverId: 's2', refresh: true }).slice;
    const saved = step(failed, shown, { type: 'ownServers.accessChanged', server: server('s2', { savedAccess: 'password' }) }).slice;
    expect(saved.actionFailure).toBeNull();
    expect(saved.servers.find((s) => s.id === 's2')?.savedAccess).toBe('password');
  });
});

describe('grants and revocation', () => {
  const grant = (id: string, name: string | null) => ({ id, name, issuedAt: null, variantId: null, variantRank: null, variantLabel: null });
  const peers = [
    { grantId: 'dev', kind: 'device' as const, name: '', issuedAt: '', days: [], activity: 'seen' as const, lastSeenAt: null },
    { grantId: 'g2', kind: 'shared' as const, name: 'Phone', issuedAt: '', days: [], activity: 'never' as const, lastSeenAt: null },
    { grantId: 'sp', kind: 'spare' as const, name: '', issuedAt: '', days: [], activity: null, lastSeenAt: null },
  ];
  const traffic = {
    serverId: 's1',
    requestId: 1,
    loading: false,
    supported: true,
    retainedDays: 30,
    readAt: 'x',
    stale: false,
    peers,
    failure: null,
    installer: null,
    installerUpdating: false,
  };
  const sharing = base({ selectedId: 's1', shareOpen: true, grants: [grant('g1', 'Laptop'), grant('g2', 'Phone')], traffic: [traffic] });

  it('rows follow the traffic peers, leave out spares and append grants no peer named', () => {
    expect(grantRows(sharing, 's1').map((row) => [row.id, row.kind])).toEqual([
      ['dev', 'device'],
      ['g2', 'shared'],
      ['g1', 'shared'],
    ]);
    expect(grantRows(sharing, 's2')).toEqual([]);
  });

  it('the row of this device cannot be revoked: no confirmation', () => {
    const result = step(sharing, shown, { type: 'ownServers.grantRevokeRequested', serverId: 's1', grantId: 'dev' });
    expect(result.slice).toBe(sharing);
    expect(result.shell).toBeUndefined();
  });

  it('revoking without saved access asks for it', () => {
    const slice = { ...sharing, servers: [server('s1', { savedAccess: null })] };
    const result = step(slice, shown, { type: 'ownServers.grantRevokeRequested', serverId: 's1', grantId: 'g1' });
    expect(result.shell).toBeUndefined();
    expect(result.slice.actionFailure?.kind).toBe('access');
  });

  it('a confirmed revocation follows the events to done and keeps the row position', () => {
    const asked = step(sharing, shown, { type: 'ownServers.grantRevokeRequested', serverId: 's1', grantId: 'g1' });
    expect(asked.slice.pendingRevokeGrantId).toBe('g1');
    const confirmed = step(asked.slice, shown, asked.shell!.confirmation!.confirm);
    expect(confirmed.effects).toEqual([{ kind: 'ownServer.revokeGrant', serverId: 's1', grantId: 'g1' }]);
    expect(confirmed.slice.revocation).toMatchObject({ grantName: 'Laptop', position: 2, step: 'connecting', outcome: 'running' });
    const progress = (phase: string, extra: Record<string, unknown> = {}): Action => ({
      type: 'ownServers.grantRevocationChanged',
      serverId: 's1',
      grantId: 'g1',
      phase,
      startedAtMs: 1000,
      code: null,
      alreadyGone: false,
      ...extra,
    });
    const removing = step(confirmed.slice, shown, progress('removing')).slice;
    expect(removing.revocation).toMatchObject({ step: 'removing', startedAtMs: 1000 });
    expect(step(removing, shown, progress('removing')).slice).toBe(removing);
    const failed = step(removing, shown, progress('failed', { code: 'E_HOST_UNREACHABLE' })).slice;
    expect(failed.revocation).toMatchObject({ outcome: 'failed', error: { safeCode: 'E_HOST_UNREACHABLE' } });
    const revoked = step(removing, shown, {
      type: 'ownServers.grantRevoked',
      serverId: 's1',
      grantId: 'g1',
      grants: [grant('g2', 'Phone')],
    }).slice;
    expect(revoked.revocation).toMatchObject({ outcome: 'done', step: 'saving' });
    expect(revoked.grants.map((g) => g.id)).toEqual(['g2']);
    expect(step(revoked, shown, { type: 'ownServers.grantRevocationDismissed' }).slice.revocation).toBeNull();
  });

  it('a grant that vanishes from a grants answer ends its running revocation', () => {
    const running = step(sharing, shown, { type: 'ownServers.grantRevokeConfirmed', serverId: 's1', grantId: 'g2' }).slice;
    const loaded = step(running, shown, { type: 'ownServers.grantsLoaded', serverId: 's1', grants: [grant('g1', 'Laptop')] }).slice;
    expect(loaded.revocation).toMatchObject({ outcome: 'done', step: 'saving' });
  });

  it('a revocation started elsewhere is picked up for a row of the selected server', () => {
    const result = step(sharing, shown, {
      type: 'ownServers.grantRevocationChanged',
      serverId: 's1',
      grantId: 'g2',
      phase: 'checking',
      startedAtMs: 5,
      code: null,
      alreadyGone: false,
    });
    expect(result.slice.revocation).toMatchObject({ grantId: 'g2', grantName: 'Phone', position: 1, step: 'checking' });
  });

  it('issuing a grant opens it and asks for its document; a device row opens without one', () => {
    const issued = step(sharing, shown, { type: 'ownServers.grantIssued', serverId: 's1', grant: grant('g3', 'Device 3') });
    expect(issued.slice).toMatchObject({ issuedGrantId: 'g3', openGrantId: 'g3', document: null });
    expect(issued.effects).toEqual([{ kind: 'ownServer.produceDocument', serverId: 's1', grantId: 'g3' }]);
    const device = step(sharing, shown, { type: 'ownServers.documentRequested', serverId: 's1', grantId: 'dev' });
    expect(device).toMatchObject({ slice: { openGrantId: 'dev' }, effects: [] });
  });
});

describe('failures', () => {
  const error = { messageKey: 'common.error.withCode', safeCode: 'E_X', retryable: true };

  it('with the own-server screen closed a failed action shows a snackbar and no inline failure', () => {
    const result = step(base({ busy: ['s1'] }), hidden, { type: 'ownServers.actionFailed', serverId: 's1', kind: 'rename', error });
    expect(result.slice).toMatchObject({ actionFailure: null, busy: [] });
    expect(result.shell?.snackbar).toEqual({ messageKey: 'ownServers.actionFailed', safeCode: 'E_X', severity: 'error' });
  });

  it('with the screen shown the failure is inline, and its place follows the selection', () => {
    const result = step(base({ selectedId: 's1' }), shown, { type: 'ownServers.actionFailed', serverId: 's1', kind: 'rename', error });
    expect(result.slice.actionFailure).toEqual({ serverId: 's1', kind: 'rename', error });
    expect(step(result.slice, shown, { type: 'ownServers.selectionCleared' }).slice.actionFailure).toBeNull();
  });

  it('a failed setup log read warns without a code', () => {
    const result = step(base({ transcriptLoading: true }), hidden, { type: 'ownServers.transcriptFailed', error });
    expect(result.shell?.snackbar).toEqual({ messageKey: 'ownServers.journal.transcriptFailed', safeCode: null, severity: 'warning' });
  });
});

describe('in the whole store', () => {
  it('the own-server event mappings reach the slice', () => {
    const state = stateWith({ ownServers: base({ deployment: run('s1', 1) }) });
    const { state: next } = reduce(state, {
      type: 'ownServers.deploymentChanged',
      deployment: run('s1', 2, 'running', 'deploy', [{ stage: 'preflight', status: 'done' }]),
    });
    expect(next.ownServers.deployment?.revision).toBe(2);
  });

  it('a confirmation asked by the slice reaches the shell and the confirming action closes it', () => {
    const state = stateWith({ ownServers: base() });
    const asked = reduce(state, { type: 'ownServers.forgetRequested', serverId: 's1' }).state;
    expect(asked.shell.confirmation?.confirm).toEqual({ type: 'ownServers.forgetConfirmed', serverId: 's1' });
    const confirmed = reduce(asked, { type: 'ownServers.forgetConfirmed', serverId: 's1' });
    expect(confirmed.state.shell.confirmation).toBeNull();
    expect(kinds(confirmed.effects)).toContain('ownServer.forget');
  });
});

describe('requests the wizard and the access form hand to effects', () => {
  const wizard = openWizard({ address: ' 203.0.113.7 ', sshPort: ' 2222 ', sshUser: ' admin ', coverDomain: ' cover.example ' });
  it.each<[string, Partial<OwnServersSlice>, Action, Effect]>([
    [
      'a probe of what the access step holds, with the trusted key',
      { wizard: { ...wizard, hostKeyTrusted: 'SHA256:k' } },
      { type: 'ownServers.probeRequested' },
      { kind: 'ownServer.probe', address: '203.0.113.7', sshPort: 2222, sshUser: 'admin', hostKeyFingerprint: 'SHA256:k' },
    ],
    [
      'a probe with an empty port field asks for port 0 and trusts no key',
      { wizard: { ...wizard, sshPort: '' } },
      { type: 'ownServers.probeRequested' },
      { kind: 'ownServer.probe', address: '203.0.113.7', sshPort: 0, sshUser: 'admin', hostKeyFingerprint: null },
    ],
    [
      'the cover domain check',
      { wizard },
      { type: 'ownServers.coverDnsRequested' },
      { kind: 'ownServer.coverDns', address: '203.0.113.7', domain: 'cover.example' },
    ],
    [
      'the first deployment with its plan',
      { wizard },
      { type: 'ownServers.deployRequested', target: { address: 'a' } as never },
      { kind: 'ownServer.deploy', plan: { address: 'a' } as never },
    ],
    [
      'saving access with its own ticket',
      {},
      { type: 'ownServers.accessSaveRequested', serverId: 's1', credential: TICKET },
      { kind: 'ownServer.saveAccess', serverId: 's1', credential: TICKET },
    ],
  ])('%s', (_name, patch, action, effect) => {
    expect(step(base(patch), shown, action).effects).toEqual([effect]);
  });

  it('a save under way refuses a second one for its server, not a save of another; saving clears the failure the form showed', () => {
    const failure = {
      serverId: 's1',
      kind: 'access' as const,
      error: { messageKey: 'x', safeCode: 'E_HOST_AUTH_REFUSED', retryable: false },
    };
    const request = (serverId: string) => ({ type: 'ownServers.accessSaveRequested' as const, serverId, credential: TICKET });
    const saving = step(base({ actionFailure: failure }), shown, request('s1')).slice;
    expect(saving).toMatchObject({ accessSaving: ['s1'], actionFailure: null });
    expect(step(saving, shown, request('s1')).slice).toBe(saving);
    const both = step(saving, shown, request('s2'));
    expect(both.slice.accessSaving).toEqual(['s1', 's2']);
    expect(both.effects).toEqual([{ kind: 'ownServer.saveAccess', serverId: 's2', credential: TICKET }]);
  });

  it('whether the screen is on view survives the engine turning the feature off', () => {
    const off = step(base(), shown, { type: 'ownServers.unavailable' }).slice;
    expect(off).toMatchObject({ supported: false, screenShown: true });
    expect(step(off, shown, { type: 'ownServers.screenShown', shown: true }).slice).toBe(off);
    expect(step(off, shown, { type: 'ownServers.screenShown', shown: false }).slice.screenShown).toBe(false);
  });
});
