import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { box } from '../../../test/own-servers';
import { renderLive } from '../../../test/live-screen';
import { renderScreen } from '../../../test/screen-harness';
import { deferred, stateWith } from '../../../test/store-harness';
import { initialConnection } from '../../store/slices/connection';
import { clearPendingCredential, keepPendingCredential, peekPendingCredential } from '../../store/pending-credential';
import { mapTranscript } from '../../store/records/own-server';
import { closedWizard, initialOwnServers, type OwnServersSlice } from '../../store/slices/own-servers';
import { transcriptExport, transcriptFileName, journalDays } from './Journal';
import { OwnServersRoute } from './OwnServersRoute';
import { defaultGrantName } from './ShareScreen';
import { createI18n } from '../../i18n/text-set';
import { Overlays } from '../overlays/Overlays';
import { AppShell } from '../shell/AppShell';

afterEach(() => {
  cleanup();
  clearPendingCredential();
});

const settled = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

const routeState = (slice: Partial<OwnServersSlice>) =>
  stateWith({
    ownServers: { ...initialOwnServers, phase: { kind: 'content' }, servers: [box], screenShown: true, ...slice },
    connection: { ...initialConnection, link: 'ready' },
    shell: { activeTab: 'settings', settingsRoute: 'serverDeploy' },
  });

function route(slice: Partial<OwnServersSlice>, host: Parameters<typeof renderScreen>[1]['host'] = {}) {
  return renderScreen(<OwnServersRoute onBack={() => {}} />, { state: routeState(slice), host });
}

/** The route over a whole store, for a press that runs through the reducers and the host's effects. */
function liveRoute(slice: Partial<OwnServersSlice>, host: NonNullable<Parameters<typeof renderLive>[1]>['host'] = {}) {
  return renderLive(<OwnServersRoute onBack={() => {}} />, { initial: routeState(slice), host });
}

const access = (patch: Partial<typeof closedWizard> = {}) => ({
  wizard: { ...closedWizard, step: 'access' as const, address: '203.0.113.7', ...patch },
});

describe('the access step', () => {
  it('checks the server with the typed password, port 0 for an empty field, and keeps the credential for the deployment', async () => {
    const requests: unknown[] = [];
    const view = liveRoute(access(), {
      ownServerProbe: async (request) => {
        requests.push(request);
        return {
          probe: {
            resolved: { status: 'passed' },
            portOpen: { status: 'passed' },
            signedIn: { status: 'passed' },
            hostKey: { fingerprint: 'SHA256:k' },
          },
        };
      },
    });
    fireEvent.change(screen.getByTestId('ownServers.access.credential.password'), { target: { value: 'hunter2' } });
    fireEvent.click(screen.getByTestId('ownServers.access.primary'));
    await settled();
    expect(requests).toEqual([{ address: '203.0.113.7', sshPort: 0, sshUser: 'root', sshSecretOnce: 'hunter2' }]);
    expect(view.types().filter((type) => type.startsWith('ownServers.probe'))).toEqual(['ownServers.probeRequested', 'ownServers.probed']);
    expect(peekPendingCredential()).toEqual({ secret: 'hunter2', passphrase: '' });
    expect(JSON.stringify(view.actions)).not.toContain('hunter2');
  });

  it('a failed sign-in forgets the credential; editing the address forgets it too', async () => {
    const view = liveRoute(access(), {
      ownServerProbe: async () => ({
        probe: {
          resolved: { status: 'passed' },
          portOpen: { status: 'passed' },
          signedIn: { status: 'failed' },
          code: 'E_HOST_AUTH_REFUSED',
        },
      }),
    });
    fireEvent.change(screen.getByTestId('ownServers.access.credential.password'), { target: { value: 'wrong' } });
    fireEvent.click(screen.getByTestId('ownServers.access.primary'));
    await settled();
    expect(peekPendingCredential()).toBeNull();
    keepPendingCredential({ secret: 'x', passphrase: '' });
    fireEvent.change(screen.getByTestId('ownServers.access.address'), { target: { value: '203.0.113.8' } });
    expect(peekPendingCredential()).toBeNull();
    expect(view.types()).toContain('ownServers.addressChanged');
  });

  it('without any credential the check asks for one instead of probing', () => {
    const view = route(access());
    fireEvent.click(screen.getByTestId('ownServers.access.primary'));
    expect(view.types()).toEqual([]);
    expect(screen.getByText('Enter the password.')).toBeTruthy();
  });

  // A probe that reached the machine and asks whether its host key is the one the user expects.
  const hostKeyProbe = {
    running: false,
    failure: null,
    code: null,
    fingerprint: 'SHA256:abcd',
    algorithm: 'ssh-ed25519',
    platform: null,
    installation: null,
    resolved: { status: 'passed', elapsedMs: 10 },
    portOpen: { status: 'passed', elapsedMs: 20 },
    signedIn: { status: 'passed', elapsedMs: 30 },
  } as const;

  it('a host-key question offers trust and decline; declining forgets the credential', () => {
    keepPendingCredential({ secret: 'pw', passphrase: '' });
    const view = route(access({ probe: hostKeyProbe }));
    fireEvent.click(screen.getByTestId('ownServers.access.section'));
    expect(screen.getByText('Is this really your server?')).toBeTruthy();
    expect(screen.getByText('ssh-keygen -lf /etc/ssh/ssh_host_ed25519_key.pub')).toBeTruthy();
    fireEvent.click(screen.getByTestId('ownServers.access.decline'));
    expect(view.types()).toEqual(['ownServers.probeHostKeyDeclined']);
    expect(peekPendingCredential()).toBeNull();
  });

  it('a key picked from a file loads into the entry, and the host-key command is copied to the clipboard that forgets', async () => {
    const pem = '-----BEGIN RSA PRIVATE KEY-----\nMIIE\n-----END RSA PRIVATE KEY-----';
    const view = liveRoute(access({ probe: hostKeyProbe }), {
      openKeyFile: async () => ({ chosen: true, fileName: 'id_rsa', text: pem }),
      clipboardEphemeral: async () => {},
    });
    fireEvent.click(screen.getByRole('radio', { name: 'SSH key' }));
    fireEvent.click(screen.getByTestId('ownServers.access.credential.pickKey'));
    await settled();
    expect(screen.getByTestId('ownServers.access.credential.loaded').textContent).toContain('id_rsa');
    expect(JSON.stringify(view.actions)).not.toContain('PRIVATE KEY');
    fireEvent.click(screen.getByTestId('ownServers.access.section'));
    fireEvent.click(screen.getByTestId('ownServers.hostKey.copy'));
    await settled();
    expect(view.log).toContain('clipboardEphemeral ["ssh-keygen -lf /etc/ssh/ssh_host_ed25519_key.pub"]');
    expect(screen.getByTestId('ownServers.hostKey.copy').textContent).toBe('Copied');
  });

  it('a pasted public key, a PuTTY key or random text is refused with its own alert', () => {
    route(access());
    fireEvent.click(screen.getByRole('radio', { name: 'SSH key' }));
    const paste = () => screen.getByTestId('ownServers.access.credential.paste');
    for (const [text, alert] of [
      ['ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAA me@host', 'This is a public key. Paste the private key instead.'],
      ['PuTTY-User-Key-File-3: ssh-ed25519', 'This is a PuTTY key. Convert it to OpenSSH format first.'],
    ] as const) {
      fireEvent.change(paste(), { target: { value: text } });
      expect(screen.getByTestId('ownServers.access.credential.alert').textContent).toBe(alert);
    }
    fireEvent.change(paste(), { target: { value: 'just words' } });
    fireEvent.blur(paste());
    expect(screen.getByTestId('ownServers.access.credential.alert').textContent).toBe('This is not a private key.');
  });
});

describe('the plan step', () => {
  it('deploying after the credential was used goes back to the access step instead of sending an empty secret', async () => {
    const calls: unknown[] = [];
    const view = route(
      { wizard: { ...closedWizard, step: 'choosePlan', address: '203.0.113.7' } },
      { ownServerDeploy: async (r) => (calls.push(r), {}) },
    );
    fireEvent.click(screen.getByTestId('ownServers.plan.deploy'));
    await settled();
    expect(calls).toEqual([]);
    expect(view.actions).toEqual([{ type: 'ownServers.wizardStepChanged', step: 'access' }]);
  });

  it('deploys with the pending credential, and a question from the engine goes to the host-key step', async () => {
    keepPendingCredential({ secret: 'pw', passphrase: '' });
    const calls: Record<string, unknown>[] = [];
    const view = liveRoute(
      { wizard: { ...closedWizard, step: 'choosePlan', address: '203.0.113.7', hostKeyTrusted: 'SHA256:k' } },
      {
        ownServerDeploy: async (request) => {
          calls.push(request);
          return {
            deployment: {
              serverId: 'n1',
              state: 'awaiting_host_key',
              revision: 1,
              question: { fingerprint: 'SHA256:q', algorithm: 'ssh-ed25519' },
            },
          };
        },
      },
    );
    fireEvent.click(screen.getByTestId('ownServers.plan.deploy'));
    await settled();
    expect(calls[0]).toMatchObject({
      address: '203.0.113.7',
      sshUser: 'root',
      sshPort: 0,
      sshSecretOnce: 'pw',
      hostKeyFingerprint: 'SHA256:k',
    });
    expect(calls[0]).not.toHaveProperty('mtu');
    expect(view.types().filter((type) => type.startsWith('ownServers.deploy') || type.startsWith('ownServers.hostKey'))).toEqual([
      'ownServers.deployRequested',
      'ownServers.hostKeyQuestioned',
    ]);
    expect(peekPendingCredential()).toBeNull();
    expect(JSON.stringify(view.actions)).not.toContain('"pw"');
  });

  it('with MTU 1500 typed and the port empty the advanced summary reads the default port and 1500', () => {
    route({ wizard: { ...closedWizard, step: 'choosePlan', tuning: { ...closedWizard.tuning, listenPort: '', mtu: '1500' } } });
    expect(screen.getByText('Port 51820 · MTU 1500')).toBeTruthy();
  });
});

describe('the progress and the outcome', () => {
  it('the ladder shows every stage, the running one with its counts', () => {
    const deployment = {
      serverId: 's1',
      operation: 'deploy',
      runState: 'running',
      revision: 3,
      elapsedMs: 0,
      code: null,
      stages: [
        { stage: 'preflight', status: 'done', code: null, progress: null, elapsedMs: 100 },
        { stage: 'packages', status: 'running', code: null, progress: { done: 3, total: 6 }, elapsedMs: null },
        { stage: 'verify', status: 'pending', code: null, progress: null, elapsedMs: null },
      ],
    };
    route({ deployment, wizard: { ...closedWizard, step: 'deploying', serverId: 's1' } });
    expect(within(screen.getByTestId('ownServers.stage.packages')).getByText('3 / 6')).toBeTruthy();
    expect(screen.getByText('Installing packages', { selector: '.ov-progress__current' })).toBeTruthy();
  });

  it('a failed run names its step and offers a retry unless the code is final', () => {
    const failed = (code: string) => ({
      serverId: 's1',
      operation: 'deploy',
      runState: 'failed',
      revision: 9,
      elapsedMs: 0,
      code,
      stages: [{ stage: 'packages', status: 'failed', code, progress: null, elapsedMs: null }],
    });
    route({ deployment: failed('package_install_failed'), wizard: { ...closedWizard, step: 'outcome', serverId: 's1' } });
    expect(screen.getByText('The server could not install what it needs. Its software sources may be misconfigured.')).toBeTruthy();
    expect(screen.getByTestId('ownServers.outcome.retry')).toBeTruthy();
    cleanup();
    route({ deployment: failed('unsupported_os'), wizard: { ...closedWizard, step: 'outcome', serverId: 's1' } });
    expect(screen.queryByTestId('ownServers.outcome.retry')).toBeNull();
  });
});

describe('sharing', () => {
  it('proposes the first free device name, compared without case', () => {
    const template = (n: number) => `Device ${n}`;
    expect(defaultGrantName(['Device 4', 'device 5', 'Laptop'], template)).toBe('Device 6');
  });

  it.each([
    [25, '1'.repeat(625), true],
    [24, '1'.repeat(576), false],
  ])('a document with a %i-module matrix is drawn only when valid', (qrSize, qrModules, drawn) => {
    const grant = { id: 'g1', name: 'Laptop', issuedAt: null, variantId: null, variantRank: null, variantLabel: null };
    route({
      selectedId: 's1',
      shareOpen: true,
      grants: [grant],
      issuedGrantId: 'g1',
      openGrantId: 'g1',
      document: { grantId: 'g1', fileName: 'laptop.conf', text: '[Interface]', qrSize, qrModules },
    });
    expect(!!screen.queryByTestId('ownServers.document.qr')).toBe(drawn);
    expect(!!screen.queryByTestId('ownServers.document.qrUnavailable')).toBe(!drawn);
  });

  it('copying a document asks the store, which uses the ephemeral clipboard; the text never goes to the page clipboard', () => {
    const grant = { id: 'g1', name: 'Laptop', issuedAt: null, variantId: null, variantRank: null, variantLabel: null };
    const view = route({
      selectedId: 's1',
      shareOpen: true,
      grants: [grant],
      issuedGrantId: 'g1',
      openGrantId: 'g1',
      document: { grantId: 'g1', fileName: 'laptop.conf', text: 'SECRET', qrSize: 21, qrModules: '0'.repeat(441) },
    });
    fireEvent.click(screen.getByTestId('ownServers.document.copy'));
    expect(view.actions).toEqual([{ type: 'ownServers.documentCopyRequested' }]);
  });

  it('Escape closes the large code alone, not the route under it, and gives the focus back to the button that enlarged it', async () => {
    const grant = { id: 'g1', name: 'Laptop', issuedAt: null, variantId: null, variantRank: null, variantLabel: null };
    const view = renderScreen(<AppShell />, {
      state: stateWith({
        bootstrap: { completed: true },
        session: { phase: { kind: 'content' }, isAuthenticated: true },
        ownServers: {
          ...initialOwnServers,
          phase: { kind: 'content' },
          servers: [box],
          screenShown: true,
          selectedId: 's1',
          shareOpen: true,
          grants: [grant],
          issuedGrantId: 'g1',
          openGrantId: 'g1',
          document: { grantId: 'g1', fileName: 'laptop.conf', text: '[Interface]', qrSize: 25, qrModules: '1'.repeat(625) },
        },
        connection: { ...initialConnection, link: 'ready' },
        shell: { activeTab: 'settings', settingsRoute: 'serverDeploy' },
      }),
    });
    const enlarge = await screen.findByTestId('ownServers.document.enlarge', {}, { timeout: 5000 });
    enlarge.focus();
    fireEvent.click(enlarge);
    const large = screen.getByTestId('ownServers.document.large');
    expect(large.contains(document.activeElement)).toBe(true);
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(screen.queryByTestId('ownServers.document.large')).toBeNull();
    expect(view.types()).toEqual(['ownServers.largeCodeShown', 'ownServers.largeCodeClosed']);
    expect(document.activeElement).toBe(enlarge);
  });

  it('the row of this device has no revoke action', () => {
    const traffic = {
      serverId: 's1',
      requestId: 1,
      loading: false,
      supported: true,
      retainedDays: 30,
      readAt: '2025-01-31T10:00:00Z',
      stale: false,
      failure: null,
      installer: null,
      installerUpdating: false,
      peers: [{ grantId: 'dev', kind: 'device' as const, name: '', issuedAt: '', days: [], activity: 'seen' as const, lastSeenAt: null }],
    };
    route({ selectedId: 's1', shareOpen: true, traffic: [traffic] });
    fireEvent.click(screen.getByTestId('ownServers.share.tab.users'));
    expect(screen.getByTestId('ownServers.grant.dev')).toBeTruthy();
    expect(screen.queryByTestId('ownServers.grant.dev.revoke')).toBeNull();
  });
});

describe('the saved access', () => {
  it('a save while another server’s save is under way sends its own password to its own server, never through the pending slot', async () => {
    const other = { ...box, id: 's2', name: 'Paris box', savedAccess: null };
    const answer = deferred<Record<string, unknown>>();
    const view = liveRoute(
      { servers: [box, other], selectedId: 's2', accessSaving: ['s1'] },
      { ownServerTraffic: async () => ({}), ownServerCredentialSave: () => answer.promise },
    );
    await settled();
    const form = screen.getByTestId('ownServers.access.form');
    const field = within(form).getByTestId('ownServers.access.entry.password') as HTMLInputElement;
    fireEvent.change(field, { target: { value: 'hunter2' } });
    fireEvent.click(within(form).getByTestId('ownServers.access.save'));
    fireEvent.keyDown(field, { key: 'Enter' });
    // A credential left in the pending slot would be the next probe's, for another machine.
    expect(peekPendingCredential()).toBeNull();
    expect(view.log.filter((call) => call.startsWith('ownServerCredentialSave'))).toEqual([
      'ownServerCredentialSave [{"serverId":"s2","sshSecretOnce":"hunter2"}]',
    ]);
    expect(view.store.getState().ownServers.accessSaving).toEqual(['s1', 's2']);
    answer.resolve({ server: { ...other, savedAccess: 'password' } });
    await settled();
    expect(view.store.getState().ownServers.accessSaving).toEqual(['s1']);
    expect(screen.getByTestId('ownServers.access.saved')).toBeTruthy();
    view.store.dispose();
  });
});

describe('the journal and the setup log', () => {
  const transcript = mapTranscript({
    serverId: 's1',
    host: '203.0.113.7',
    port: 22,
    startedAt: '2025-01-31T10:00:00Z',
    outcome: 'failed',
    entries: [{ at: '2025-01-31T10:00:03Z', note: 'stage', stage: 'packages', status: 'failed', code: 'package_install_failed' }],
    text: '$ apt-get install <b>x</b>\nE: <script>alert(1)</script>\n[exit 100]',
  })!;

  it('shows the installer output as text, never as markup, with commands and errors marked', () => {
    route({ transcript, transcriptServerId: 's1' });
    fireEvent.click(screen.getByTestId('ownServers.transcript.tab.output'));
    const shown = screen.getByTestId('ownServers.transcript.output');
    expect(shown.querySelector('script, b')).toBeNull();
    expect(shown.textContent).toContain('<script>alert(1)</script>');
    expect([...shown.querySelectorAll('[data-kind]')].map((line) => line.getAttribute('data-kind'))).toEqual(['command', 'error', 'error']);
  });

  it('saves a Russian setup log under its Russian name with the UTC day of the start', () => {
    expect(transcriptFileName('2025-01-31T23:30:00Z', 'ru')).toBe('журнал-установки-2025-01-31.txt');
    expect(transcriptFileName('', 'en')).toBe('ortavo-setup-log.txt');
    const text = transcriptExport(transcript, createI18n('en'));
    expect(text.split('\n').slice(0, 3)).toEqual([
      '# Setup log',
      '# Contains the address of your server; share it only with support.',
      'server: 203.0.113.7:22',
    ]);
    expect(text).toContain('packages  package_install_failed');
  });

  it('Escape closes the setup log alone, not the route under it, and gives the focus back to what opened it', async () => {
    const state = stateWith({
      bootstrap: { completed: true },
      session: { phase: { kind: 'content' }, isAuthenticated: true },
      ownServers: { ...initialOwnServers, phase: { kind: 'content' }, servers: [box], screenShown: true },
      connection: { ...initialConnection, link: 'ready' },
      shell: { activeTab: 'settings', settingsRoute: 'serverDeploy' },
    });
    const view = renderScreen(<AppShell />, { state });
    const opener = await screen.findByTestId('ownServers.journal.open', {}, { timeout: 5000 });
    opener.focus();
    view.setState({ ...state, ownServers: { ...state.ownServers, transcript, transcriptServerId: 's1' } });
    const sheet = within(screen.getByTestId('ownServers.transcript')).getByRole('dialog');
    expect(document.activeElement).toBe(sheet);
    fireEvent.keyDown(sheet, { key: 'Escape' });
    expect(view.types()).toEqual(['ownServers.transcriptDismissed']);
    view.setState(state);
    expect(document.activeElement).toBe(opener);
  });

  it('lists deployments and removals only, newest first', () => {
    const entry = (id: string, at: string, action: string) => ({
      id,
      at,
      action,
      serverId: 's1',
      outcome: 'succeeded',
      stage: null,
      code: null,
    });
    const days = journalDays([
      entry('a', '2025-01-30T10:00:00Z', 'deploy'),
      entry('b', '2025-01-31T10:00:00Z', 'rename'),
      entry('c', '2025-01-31T11:00:00Z', 'erase'),
    ]);
    expect(days.flatMap((day) => day.entries.map((e) => e.id))).toEqual(['c', 'a']);
  });
});

describe('the confirmation of an own-server action', () => {
  it('is asked by the shell with the texts the action gave, Escape dismissing it', () => {
    const state = stateWith({
      ownServers: { ...initialOwnServers, phase: { kind: 'content' }, servers: [box] },
      shell: {
        activeTab: 'settings',
        settingsRoute: 'serverDeploy',
        confirmation: {
          titleKey: 'serverDeploy.list.removeTitle',
          messageKey: 'serverDeploy.list.removeMessage',
          confirmKey: 'serverDeploy.list.remove',
          destructive: true,
          confirm: { type: 'ownServers.forgetConfirmed', serverId: 's1' },
        },
      },
    });
    const view = renderScreen(
      <>
        <OwnServersRoute onBack={() => {}} />
        <Overlays />
      </>,
      { state },
    );
    const dialog = screen.getByRole('dialog', { name: 'Remove this server?' });
    expect(document.activeElement?.getAttribute('data-testid')).toBe('confirmation.cancel');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Remove' }));
    fireEvent.keyDown(dialog, { key: 'Escape' });
    expect(view.types()).toEqual(['shell.confirmationAccepted', 'shell.confirmationDismissed']);
  });
});
