import { describe, expect, it, vi } from 'vitest';
import { fakeInternals } from '../../test/fake-internals';
import { operationTable, type SecretOperation } from '../services/operations';
import { createHostAdapter, type HostAdapter } from './adapter';
import { HostError } from './host-error';
import type { InternalsHolder } from './internals';

async function rejectionOf(promise: Promise<unknown>): Promise<HostError> {
  try {
    await promise;
  } catch (error) {
    expect(error).toBeInstanceOf(HostError);
    return error as HostError;
  }
  throw new Error('the call did not fail');
}

describe('host error mapping', () => {
  const plain = new Error('socket closed');
  const cases: [string, unknown, Partial<HostError>][] = [
    [
      'a command error record keeps code, message and the engine details',
      { code: 'E_BUSY', message: 'op.rejected', reason: 'quota', minimumBytes: 1024, retryAfterMs: 500, unsupported: true },
      { code: 'E_BUSY', message: 'op.rejected', reason: 'quota', minimumBytes: 1024, retryAfterMs: 500, unsupported: false },
    ],
    ['a record without message takes its code as message', { code: 'E_TIMEOUT' }, { code: 'E_TIMEOUT', message: 'E_TIMEOUT' }],
    [
      'details of the wrong type become null',
      { code: 'E_BUSY', message: 'm', reason: 7, minimumBytes: '1024', retryAfterMs: Number.NaN },
      { reason: null, minimumBytes: null, retryAfterMs: null },
    ],
    ["a plain text is the shell's own word", 'tooLarge', { code: 'E_HOST', message: 'tooLarge' }],
    ['a thrown error gives its message', plain, { code: 'E_HOST', message: 'socket closed' }],
    [
      'a record whose message is not a text is not a command error',
      { code: 'E_X', message: 42 },
      { code: 'E_HOST', message: 'хост отклонил вызов без объяснения' },
    ],
    ['nothing usable', undefined, { code: 'E_HOST', message: 'хост отклонил вызов без объяснения' }],
    [
      'the update code marks an update as required',
      { code: 'E_UPDATE_REQUIRED', message: 'build.withdrawn' },
      { updateRequired: true, unsupported: false },
    ],
  ];

  it.each(cases)('%s', async (_name, rejection, expected) => {
    const fake = fakeInternals();
    fake.rejectWith(rejection);
    const error = await rejectionOf(createHostAdapter(fake.holder).ipcCall('status'));
    expect(error).toMatchObject({ name: 'HostError', op: 'status', ...expected });
  });

  it('passes a HostError through with its own op', async () => {
    const fake = fakeInternals();
    const original = new HostError('E_FORBIDDEN', 'window.service_control_forbidden', 'earlier');
    fake.rejectWith(original);
    expect(await rejectionOf(createHostAdapter(fake.holder).settingsGet())).toBe(original);
  });

  it('names the failed operation, or the label of the command, in op', async () => {
    const fake = fakeInternals();
    fake.rejectWith({ code: 'E_UNKNOWN_OP', message: 'op.unsupported:proxy.pin', unsupported: true });
    const host = createHostAdapter(fake.holder);
    const cases: [() => Promise<unknown>, string][] = [
      [() => host.ipcCall('proxy.pin', { id: 'p' }), 'proxy.pin'],
      [() => host.pickProgram(), 'program.pick'],
      [() => host.openKeyFile(), 'file.open'],
      [() => host.proxyCredentials({ proxyId: 'p' }), 'proxy.credentials'],
      [() => host.windowToggleMaximize(), 'window.toggleMaximize'],
      [() => host.settingsSet({}), 'settings_set'],
    ];
    for (const [call, op] of cases) {
      const error = await rejectionOf(call());
      expect(error.op).toBe(op);
      expect(error.unsupported).toBe(true);
    }
  });
});

describe('host adapter with the host', () => {
  it('sends each command with its argument object', async () => {
    const fake = fakeInternals();
    const host = createHostAdapter(fake.holder);
    await host.ipcCall('capabilities');
    await host.journalWrite('error');
    await host.proxyCredentials({ proxyId: 'p1', password: 's' });
    await host.appIcons(['a.exe'], true);
    await host.windowMinimize();
    await host.windowStartDragging();
    await host.windowInternalToggleMaximize();
    expect(fake.invocations.map(({ command, args }) => [command, args])).toEqual([
      ['ipc_call', { op: 'capabilities', params: null }],
      ['journal_write', { event: 'error', fields: null }],
      ['proxy_credentials', { request: { proxyId: 'p1', password: 's' } }],
      ['app_icons', { names: ['a.exe'], remember: true }],
      ['window.minimize', undefined],
      ['window.start_dragging', undefined],
      ['window.internal_toggle_maximize', undefined],
    ]);
  });

  it("sends each of the table's secret operations only through its own command, never the generic call", async () => {
    const fake = fakeInternals();
    fake.rejectWith({ code: 'E_BUSY', message: 'op.rejected' });
    const host = createHostAdapter(fake.holder);
    const cases: [(request: Record<string, unknown>) => Promise<unknown>, string, SecretOperation][] = [
      [host.authPassword, 'auth_password', 'auth.password'],
      [host.authSignUp, 'auth_sign_up', 'auth.signUp'],
      [host.proxyCredentials, 'proxy_credentials', 'proxy.credentials'],
      [host.ownServerCredentialSave, 'ownserver_credential_save', 'ownserver.credentialSave'],
      [host.ownServerDeploy, 'ownserver_deploy', 'ownserver.deploy'],
      [host.ownServerErase, 'ownserver_erase', 'ownserver.erase'],
      [host.ownServerGrantIssue, 'ownserver_grant_issue', 'ownserver.grantIssue'],
      [host.ownServerGrantRevoke, 'ownserver_grant_revoke', 'ownserver.grantRevoke'],
      [host.ownServerProbe, 'ownserver_probe', 'ownserver.probe'],
      [host.ownServerTraffic, 'ownserver_traffic', 'ownserver.traffic'],
    ];
    for (const [call, command, op] of cases) {
      fake.invocations.length = 0;
      expect(await rejectionOf(call({ secret: 's' }))).toMatchObject({ code: 'E_BUSY', op });
      expect(fake.invocations.map(({ command, args }) => [command, args])).toEqual([[command, { request: { secret: 's' } }]]);
    }
    const secrets = operationTable.filter(({ secret }) => secret).map(({ name }) => name);
    expect(cases.map(([, , op]) => op).sort()).toEqual([...secrets].sort());

    // @ts-expect-error the generic call takes no secret-bearing operation
    await rejectionOf(host.ipcCall('auth.password', {}));
    // @ts-expect-error nor a name outside the table
    await rejectionOf(host.ipcCall('status ', {}));
  });

  it('sends an attachment as the raw body with its name percent-encoded', async () => {
    const fake = fakeInternals();
    const bytes = new Uint8Array([0, 255, 10]);
    await createHostAdapter(fake.holder).saveAttachmentFile('отчёт за май.pdf', bytes);
    const [sent] = fake.invocations;
    expect(sent!.command).toBe('save_attachment_file');
    expect(sent!.args).toBe(bytes);
    expect(sent!.options).toEqual({ headers: { 'x-ortavo-file-name': encodeURIComponent('отчёт за май.pdf') } });
    expect(encodeURIComponent('отчёт за май.pdf')).toContain('%20');
  });

  it('answers the raw attachment body as bytes', async () => {
    const fake = fakeInternals();
    fake.answerWith(() => new Uint8Array([1, 2, 3]).buffer);
    const bytes = await createHostAdapter(fake.holder).takeAttachment();
    expect(bytes).toBeInstanceOf(Uint8Array);
    expect([...bytes]).toEqual([1, 2, 3]);
  });

  it('reads the label from the shell metadata and keeps "main" when that fails', () => {
    expect(createHostAdapter(fakeInternals('tray-panel').holder).windowLabel()).toBe('tray-panel');
    const broken = {
      __ORTAVO__: {
        get metadata() {
          throw new Error('gone');
        },
      },
    } as unknown as InternalsHolder;
    expect(createHostAdapter(broken).windowLabel()).toBe('main');
  });

  it('answers false for maximized when the query fails', async () => {
    const fake = fakeInternals();
    fake.rejectWith('denied');
    expect(await createHostAdapter(fake.holder).windowIsMaximized()).toBe(false);
  });

  it('passes only the payload to a listener and removes it through the shell', async () => {
    const fake = fakeInternals();
    const seen: unknown[] = [];
    const remove = await createHostAdapter(fake.holder).onServiceLink((link) => seen.push(link));
    fake.emit('service-link', 'ready');
    remove();
    await Promise.resolve();
    fake.emit('service-link', 'connecting');
    expect(seen).toEqual(['ready']);
    expect(fake.unlistened).toEqual([1]);
  });

  it('fails a listener registration with the event name as op', async () => {
    const fake = fakeInternals();
    fake.failListen('event.listen not allowed');
    const error = await rejectionOf(createHostAdapter(fake.holder).onTrayCommand(() => {}));
    expect(error).toMatchObject({ code: 'E_HOST', message: 'event.listen not allowed', op: 'tray-command' });
  });

  it('delivers engine events in order until delivery ends, and a new subscription gets only its own', async () => {
    const fake = fakeInternals();
    const host = createHostAdapter(fake.holder);
    const first: unknown[] = [];
    const second: unknown[] = [];
    const stop = await host.subscribeEvents((event) => first.push(event.seq));
    expect(fake.invocations[0]).toMatchObject({ command: 'subscribe_events', args: { onEvent: { __channel: 0 } } });
    fake.send(0, { event: 'snapshot', seq: 1 });
    fake.send(0, { event: 'state', seq: 2 });
    stop();
    fake.send(0, { event: 'state', seq: 3 });
    await host.subscribeEvents((event) => second.push(event.seq));
    fake.send(1, { event: 'state', seq: 4 });
    expect(first).toEqual([1, 2]);
    expect(second).toEqual([4]);
  });

  it('fails a refused subscription with op "subscribe"', async () => {
    const fake = fakeInternals();
    fake.rejectWith({ code: 'E_FORBIDDEN', message: 'window.service_control_forbidden' });
    const error = await rejectionOf(createHostAdapter(fake.holder).subscribeEvents(() => {}));
    expect(error).toMatchObject({ code: 'E_FORBIDDEN', op: 'subscribe' });
  });
});

describe('host adapter without the host', () => {
  const holder: InternalsHolder = {};
  const host = createHostAdapter(holder);

  it('gives the fallbacks of the calls that have one', async () => {
    expect(host.windowLabel()).toBe('main');
    expect(await host.serviceLink()).toBe('disconnected');
    expect(await host.deepLinkTake()).toBeNull();
    expect(await host.windowIsMaximized()).toBe(false);
    await expect(host.windowMinimize()).resolves.toBeUndefined();
    await expect(host.windowToggleMaximize()).resolves.toBeUndefined();
    await expect(host.windowStartDragging()).resolves.toBeUndefined();
    await expect(host.windowInternalToggleMaximize()).resolves.toBeUndefined();
    const handler = vi.fn();
    (await host.onQuitRequested(handler))();
    (await host.subscribeEvents(handler))();
    expect(handler).not.toHaveBeenCalled();
  });

  it('fails every other call with E_HOST_ABSENT, naming what was not sent', async () => {
    const cases: [(h: HostAdapter) => Promise<unknown>, string, RegExp][] = [
      [(h) => h.ipcCall('status'), 'status', /операция status/],
      [(h) => h.settingsGet(), 'settings_get', /settings_get/],
      [(h) => h.openAttachment(), 'file.attach', /open_attachment/],
      [(h) => h.authPassword({ email: 'a' }), 'auth.password', /auth_password/],
    ];
    for (const [call, op, message] of cases) {
      const error = await rejectionOf(call(host));
      expect(error).toMatchObject({ code: 'E_HOST_ABSENT', op });
      expect(error.message).toMatch(message);
    }
    const attachment = await rejectionOf(host.saveAttachmentFile('a.txt', new Uint8Array()));
    expect(attachment).toMatchObject({ code: 'E_HOST_ABSENT', message: 'file.save', op: 'file.save' });
  });

  it('finds the host once it appears, since presence is asked at every call', async () => {
    const late: InternalsHolder = {};
    const adapter = createHostAdapter(late);
    expect(await adapter.serviceLink()).toBe('disconnected');
    const fake = fakeInternals();
    fake.answerWith(() => 'ready');
    late.__ORTAVO__ = fake.internals;
    expect(await adapter.serviceLink()).toBe('ready');
  });
});
