import { afterEach, describe, expect, it } from 'vitest';
import { recordingHost } from '../../../test/fake-host';
import { deferred, engineError, harness, reduce, settle, stateWith } from '../../../test/store-harness';
import { createI18n } from '../../i18n/text-set';
import { GENERIC_ERROR } from '../app-error';
import { mapServer } from '../records/own-server';
import { clearPendingCredential, keepPendingCredential, peekPendingCredential } from '../pending-credential';
import { awaitReply, handOverSecret, takeSecret } from '../secret-channel';
import { initialOwnServers, type KeyFileReply } from '../slices/own-servers';
import type { Effect } from '../types';
import type { EffectContext } from './context';
import { runFor } from './handlers';
import { createOwnServerRuns } from './own-server';

const box = { id: 's1', name: 'Box', origin: 'deployed', state: 'ready', createdAt: '2025-01-31T10:00:00Z', savedAccess: 'key' };
const withServer = () =>
  stateWith({
    ownServers: { ...initialOwnServers, phase: { kind: 'content' }, servers: [mapServer(box)!], selectedId: 's1' },
    shell: { activeTab: 'settings', settingsRoute: 'serverDeploy' },
  });

afterEach(clearPendingCredential);

describe('the own-server effects', () => {
  it('a list answer that arrives after a newer load started is dropped', async () => {
    const first = deferred<Record<string, unknown>>();
    let calls = 0;
    const { store } = harness({
      engine: { 'ownserver.list': () => (++calls === 1 ? first.promise : { servers: [box, { ...box, id: 's2' }] }) },
    });
    store.dispatch({ type: 'ownServers.refreshRequested' });
    store.dispatch({ type: 'ownServers.refreshRequested' });
    await settle();
    first.resolve({ servers: [] });
    await settle();
    expect(store.getState().ownServers.servers.map((server) => server.id)).toEqual(['s1', 's2']);
  });

  it('an engine without own servers or without their journal turns each off', async () => {
    const { store } = harness({ engine: {} });
    store.dispatch({ type: 'ownServers.journalRequested' });
    store.dispatch({ type: 'ownServers.refreshRequested' });
    await settle();
    expect(store.getState().ownServers).toMatchObject({ supported: false, journalSupported: true });
    const second = harness({ engine: { 'ownserver.list': { servers: [] } } });
    second.store.dispatch({ type: 'ownServers.journalRequested' });
    await settle();
    expect(second.store.getState().ownServers.journalSupported).toBe(false);
  });

  it('secret-bearing operations go through their typed commands, optional members only when set', async () => {
    const { store, log, calls } = harness({
      initial: withServer(),
      host: {
        ownServerErase: async () => ({ deployment: { serverId: 's1', operation: 'erase', state: 'running', revision: 1 } }),
        ownServerTraffic: async () => ({ traffic: { serverId: 's1', supported: true, readAt: 'x' } }),
        ownServerGrantIssue: async () => ({ grant: { id: 'g1', name: 'Device 1' } }),
      },
      engine: {
        'ownserver.grantDocument': {
          document: { grantId: 'g1', fileName: 'g1.conf', text: 'SECRET-DOC', qrSize: 21, qrModules: '0'.repeat(441) },
        },
      },
    });
    store.dispatch({ type: 'ownServers.eraseConfirmed', serverId: 's1', keepPackages: false });
    store.dispatch({ type: 'ownServers.trafficRequested', serverId: 's1', refresh: true });
    store.dispatch({ type: 'ownServers.grantIssueRequested', serverId: 's1', name: ' Device 1 ', variantId: null });
    await settle();
    await settle();
    expect(log).toContain('ownServerErase [{"serverId":"s1"}]');
    expect(log).toContain('ownServerTraffic [{"serverId":"s1","refresh":true}]');
    expect(log).toContain('ownServerGrantIssue [{"serverId":"s1","name":"Device 1"}]');
    expect(calls.map((call) => call.op)).not.toContain('ownserver.erase');
    expect(store.getState().ownServers).toMatchObject({ deployment: { operation: 'erase' }, document: { text: 'SECRET-DOC' } });
  });

  it('a connection document and pasted import text reach only the ephemeral clipboard, never the journal', async () => {
    const copied: string[] = [];
    const journal: string[] = [];
    const { store, log } = harness({
      initial: withServer(),
      host: {
        clipboardEphemeral: async (text: string) => {
          copied.push(text);
        },
        journalWrite: async (event: string, fields?: Record<string, string> | null) => {
          journal.push(JSON.stringify([event, fields]));
        },
      },
      engine: {
        'ownserver.grantDocument': { document: { grantId: 'g1', fileName: 'g1.conf', text: 'SECRET-DOC', qrSize: 21, qrModules: '' } },
        'ownserver.import': engineError('E_NOT_IMPORTABLE'),
      },
    });
    store.dispatch({
      type: 'ownServers.grantsLoaded',
      serverId: 's1',
      grants: [{ id: 'g1', name: 'A', issuedAt: null, variantId: null, variantRank: null, variantLabel: null }],
    });
    store.dispatch({ type: 'ownServers.documentRequested', serverId: 's1', grantId: 'g1' });
    await settle();
    store.dispatch({ type: 'ownServers.documentCopyRequested' });
    store.dispatch({ type: 'ownServers.importOpened' });
    store.dispatch({ type: 'ownServers.importDocumentChanged', document: 'vpn://PASTED-SECRET' });
    store.dispatch({ type: 'ownServers.importSubmitted' });
    await settle();
    await settle();
    expect(copied).toEqual(['SECRET-DOC']);
    expect(store.getState().ownServers.import?.failure?.safeCode).toBe('E_NOT_IMPORTABLE');
    expect(journal.some((line) => line.includes('E_NOT_IMPORTABLE'))).toBe(true);
    const written = [...journal, ...log.filter((line) => line.startsWith('journalWrite') || line.startsWith('settingsSet'))].join('\n');
    expect(written).not.toContain('SECRET-DOC');
    expect(written).not.toContain('PASTED-SECRET');
  });

  // Each answer relies on the run it carries; one that names none the wizard could follow is a failure.
  it.each<[Effect['kind'], Record<string, unknown>, Record<string, unknown>]>([
    ['ownServer.redeploy', { plan: { protocolId: 'awg' } }, { type: 'ownServers.deployRejected' }],
    ['ownServer.cancel', {}, { type: 'ownServers.actionFailed', serverId: 's1', kind: 'run' }],
    ['ownServer.erase', { keepPackages: false }, { type: 'ownServers.actionFailed', serverId: 's1', kind: 'erase' }],
    ['ownServer.acceptHostKey', { fingerprint: 'SHA256:k', accepted: true }, { type: 'ownServers.deployRejected' }],
    [
      'ownServer.acceptHostKey',
      { fingerprint: 'SHA256:k', accepted: false },
      { type: 'ownServers.actionFailed', serverId: 's1', kind: 'run' },
    ],
  ])('%s %o answered without a run it can follow fails', async (kind, members, failure) => {
    for (const deployment of [undefined, { state: 'running' }, { serverId: '' }]) {
      const answer = async () => ({ deployment });
      const { host } = recordingHost('main', { ipcCall: answer, ownServerErase: answer });
      const context: EffectContext = { host, getState: withServer, i18n: () => createI18n('en'), now: () => 0, wait: async () => {} };
      const dispatched: unknown[] = [];
      const effect = { kind, serverId: 's1', ...members } as never;
      await runFor(createOwnServerRuns(), kind)!(effect, (action) => dispatched.push(action), new AbortController().signal, context);
      expect(dispatched, JSON.stringify(deployment)).toEqual([{ ...failure, error: GENERIC_ERROR }]);
    }
  });

  it('a first deployment answered without a run shows the failure instead of connecting for ever', () => {
    const open = reduce(withServer(), { type: 'ownServers.wizardOpened' }, { type: 'ownServers.deployRequested', target: null as never });
    expect(open.state.ownServers.wizard).toMatchObject({ step: 'deploying', busy: true });
    const wizard = reduce(open.state, { type: 'ownServers.deployAccepted', deployment: null }).state.ownServers.wizard;
    expect(wizard).toMatchObject({ step: 'outcome', busy: false, failure: GENERIC_ERROR });
  });

  it('an accepted host key that fails rejects the deployment; a declined one is a run failure', async () => {
    const { store } = harness({
      initial: stateWith({
        ownServers: {
          ...initialOwnServers,
          wizard: {
            ...initialOwnServers.wizard,
            step: 'confirmHostKey',
            hostKey: { serverId: 'n1', fingerprint: 'SHA256:k', algorithm: null },
            serverId: 'n1',
          },
        },
      }),
      engine: { 'ownserver.acceptHostKey': engineError('E_HOST_UNREACHABLE') },
    });
    store.dispatch({ type: 'ownServers.hostKeyAccepted' });
    await settle();
    expect(store.getState().ownServers.wizard).toMatchObject({ step: 'outcome', failure: { safeCode: 'E_HOST_UNREACHABLE' } });
  });
});

describe('the own-server effects behind the screens', () => {
  it('saving access takes its own credential once and sends it only in the typed command; the form waits meanwhile', async () => {
    const answer = deferred<Record<string, unknown>>();
    const { store, log, actions } = harness({
      initial: withServer(),
      host: { ownServerCredentialSave: () => answer.promise },
    });
    // The wizard's credential, waiting for its deployment, is not the save's to take.
    keepPendingCredential({ secret: 'WIZARD-KEY', passphrase: '' });
    const credential = handOverSecret({ secret: 'KEY-TEXT', passphrase: 'phrase' });
    store.dispatch({ type: 'ownServers.accessSaveRequested', serverId: 's1', credential });
    expect(takeSecret(credential)).toBeNull();
    expect(peekPendingCredential()).toEqual({ secret: 'WIZARD-KEY', passphrase: '' });
    expect(store.getState().ownServers.accessSaving).toEqual(['s1']);
    answer.resolve({ server: { ...box, savedAccess: 'key' } });
    await settle();
    expect(log).toContain('ownServerCredentialSave [{"serverId":"s1","sshSecretOnce":"KEY-TEXT","sshPassphraseOnce":"phrase"}]');
    expect(store.getState().ownServers.accessSaving).toEqual([]);
    expect(JSON.stringify(actions)).not.toContain('KEY-TEXT');
    expect(JSON.stringify(store.getState())).not.toContain('KEY-TEXT');
  });

  it('two servers save their access at once, and each secret reaches its own server', async () => {
    const answers = new Map([
      ['s1', deferred<Record<string, unknown>>()],
      ['s2', deferred<Record<string, unknown>>()],
    ]);
    const other = { ...box, id: 's2', name: 'Paris box', savedAccess: null };
    const { store, log } = harness({
      initial: stateWith({
        ownServers: { ...initialOwnServers, phase: { kind: 'content' }, servers: [mapServer(box)!, mapServer(other)!], selectedId: 's1' },
      }),
      host: { ownServerCredentialSave: (request) => answers.get(String(request.serverId))!.promise },
    });
    for (const [serverId, secret] of [
      ['s1', 'FIRST-KEY'],
      ['s2', 'second-password'],
    ] as const) {
      store.dispatch({ type: 'ownServers.accessSaveRequested', serverId, credential: handOverSecret({ secret, passphrase: '' }) });
    }
    expect(log.filter((call) => call.startsWith('ownServerCredentialSave'))).toEqual([
      'ownServerCredentialSave [{"serverId":"s1","sshSecretOnce":"FIRST-KEY"}]',
      'ownServerCredentialSave [{"serverId":"s2","sshSecretOnce":"second-password"}]',
    ]);
    expect(store.getState().ownServers.accessSaving).toEqual(['s1', 's2']);
    answers.get('s2')!.resolve({ server: { ...other, savedAccess: 'password' } });
    await settle();
    expect(store.getState().ownServers.accessSaving).toEqual(['s1']);
    answers.get('s1')!.resolve({ server: box });
    await settle();
    expect(store.getState().ownServers.accessSaving).toEqual([]);
    expect(store.getState().ownServers.servers.map((server) => server.savedAccess)).toEqual(['key', 'password']);
  });

  it('a refused save ends the wait with the failure shown in the form', async () => {
    const { store } = harness({
      initial: withServer(),
      host: { ownServerCredentialSave: async () => Promise.reject(engineError('E_HOST_AUTH_REFUSED')) },
    });
    store.dispatch({
      type: 'ownServers.accessSaveRequested',
      serverId: 's1',
      credential: handOverSecret({ secret: 'pw', passphrase: '' }),
    });
    await settle();
    expect(store.getState().ownServers).toMatchObject({
      accessSaving: [],
      actionFailure: { serverId: 's1', kind: 'access', error: { safeCode: 'E_HOST_AUTH_REFUSED' } },
    });
  });

  it('the answer of a probe that an edit dropped is ignored; the newest probe answers', async () => {
    const answers = [deferred<Record<string, unknown>>(), deferred<Record<string, unknown>>(), deferred<Record<string, unknown>>()];
    let asked = 0;
    const { store } = harness({
      initial: stateWith({ ownServers: { ...initialOwnServers, wizard: { ...initialOwnServers.wizard, step: 'access', address: 'a' } } }),
      host: { ownServerProbe: () => answers[asked++]!.promise },
    });
    const passed = (fingerprint: string) => ({
      probe: { resolved: { status: 'passed' }, portOpen: { status: 'passed' }, signedIn: { status: 'passed' }, hostKey: { fingerprint } },
    });
    keepPendingCredential({ secret: 'pw', passphrase: '' });
    store.dispatch({ type: 'ownServers.probeRequested' });
    store.dispatch({ type: 'ownServers.addressChanged', value: 'b' });
    store.dispatch({ type: 'ownServers.probeRequested' });
    answers[0]!.resolve(passed('SHA256:old'));
    await settle();
    expect(store.getState().ownServers.wizard.probe).toMatchObject({ running: true });
    answers[1]!.resolve(passed('SHA256:new'));
    await settle();
    expect(store.getState().ownServers.wizard.probe).toMatchObject({ running: false, fingerprint: 'SHA256:new' });
    expect(peekPendingCredential()).toEqual({ secret: 'pw', passphrase: '' });
    // An edit alone drops the probe under way too: its answer finds none to fill.
    store.dispatch({ type: 'ownServers.probeRequested' });
    store.dispatch({ type: 'ownServers.sshUserChanged', sshUser: 'admin' });
    answers[2]!.resolve(passed('SHA256:late'));
    await settle();
    expect(store.getState().ownServers.wizard.probe).toBeNull();
  });

  it('a picked key comes back only to the entry that asked, never through an action or the state', async () => {
    const { store, actions } = harness({
      host: { openKeyFile: async () => ({ chosen: true, fileName: 'id_ed25519', text: 'PRIVATE-KEY' }) },
    });
    const { ticket, reply } = awaitReply<KeyFileReply>();
    store.dispatch({ type: 'ownServers.keyFileRequested', reply: ticket });
    await expect(reply).resolves.toEqual({ kind: 'chosen', text: 'PRIVATE-KEY', fileName: 'id_ed25519' });
    expect(JSON.stringify(actions)).not.toContain('PRIVATE-KEY');
    expect(JSON.stringify(store.getState())).not.toContain('PRIVATE-KEY');
  });

  it('a code shown large maximizes a window that was not, and gives back only the size it changed', async () => {
    const maximizedAnswer = deferred<boolean>();
    let maximized: boolean | Promise<boolean> = false;
    const { store, log } = harness({
      host: { windowIsMaximized: () => Promise.resolve(maximized), windowToggleMaximize: async () => {} },
    });
    const toggles = () => log.filter((line) => line === 'windowToggleMaximize').length;
    store.dispatch({ type: 'ownServers.largeCodeShown' });
    await settle();
    store.dispatch({ type: 'ownServers.largeCodeClosed' });
    await settle();
    expect(toggles()).toBe(2);
    maximized = true;
    store.dispatch({ type: 'ownServers.largeCodeShown' });
    store.dispatch({ type: 'ownServers.largeCodeClosed' });
    await settle();
    expect(toggles()).toBe(2);
    // Closed before the window said whether it was maximized: nothing is changed at all.
    maximized = maximizedAnswer.promise;
    store.dispatch({ type: 'ownServers.largeCodeShown' });
    store.dispatch({ type: 'ownServers.largeCodeClosed' });
    maximizedAnswer.resolve(false);
    await settle();
    expect(toggles()).toBe(2);
  });

  it('a failure shows inline while the own-server screen is on view, and as a snackbar once the person left it', async () => {
    const { store } = harness({ initial: withServer(), engine: { 'ownserver.rename': engineError('E_HOST_UNREACHABLE') } });
    store.dispatch({ type: 'ownServers.renameSubmitted', serverId: 's1', name: 'New' });
    await settle();
    expect(store.getState().ownServers.actionFailure).toMatchObject({ serverId: 's1', kind: 'rename' });
    store.dispatch({ type: 'ownServers.actionFailureDismissed' });
    store.dispatch({ type: 'shell.navigateTo', tab: 'home' });
    store.dispatch({ type: 'ownServers.renameSubmitted', serverId: 's1', name: 'New' });
    await settle();
    expect(store.getState().ownServers.actionFailure).toBeNull();
    expect(store.getState().shell.notices.map((notice) => notice.titleKey)).toContain('ownServers.actionFailed');
  });
});
