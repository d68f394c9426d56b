import { describe, expect, it, vi } from 'vitest';
import { deferred, engineError, settle, stateWith, type EngineReply } from '../../../test/store-harness';
import { createAppStore } from '../app-store';
import { createI18n } from '../../i18n/text-set';
import { recordingHost } from '../../../test/fake-host';
import { preloaded } from '../../../test/preloaded-domains';
import { config } from '../records/split-tunnel';
import type { AppState } from '../state';
import type { Action } from '../types';
import { encodeLocalSet, randomUuid } from './split-set-payload';

const decode = (payload: string) =>
  JSON.parse(new TextDecoder().decode(Uint8Array.from(atob(payload.replace(/-/g, '+').replace(/_/g, '/')), (c) => c.charCodeAt(0))));

const STATE = {
  splitTunnel: { mode: 'off', generation: 3 },
  limits: {},
  configs: [{ id: 'a', source: 'local', name: 'A', revision: 1, enabled: true, matchers: [] }],
};

function ready(patch: Parameters<typeof stateWith>[0] = {}): AppState {
  return stateWith({
    connection: { link: 'ready' },
    splitTunnel: { phase: { kind: 'content' }, engineSupported: true, generation: 3, configs: [config(STATE.configs[0])] },
    ...patch,
  });
}

/** A store whose waits are released by the test, over an engine that answers by operation. */
function store(engine: Record<string, EngineReply>, initial = ready(), host: Parameters<typeof recordingHost>[1] = {}) {
  const waits: { ms: number; release: () => void }[] = [];
  const calls: { op: string; params: unknown }[] = [];
  const actions: Action[] = [];
  const fake = recordingHost('main', {
    ipcCall: async (op, params) => {
      calls.push({ op, params: params ?? null });
      const reply = engine[op];
      if (reply === undefined) throw engineError('E_UNKNOWN_OP');
      if (reply instanceof Error) throw reply;
      return typeof reply === 'function' ? reply(params ?? null) : reply;
    },
    journalWrite: async () => {},
    trayUpdate: async () => {},
    ...host,
  });
  const s = createAppStore({
    host: fake.host,
    i18n: createI18n('en'),
    receiptStorage: null,
    initial,
    wait: (ms) => new Promise<void>((release) => waits.push({ ms, release })),
    runs: { tray: { 'tray.update': () => {} } },
    preloaded,
  });
  s.subscribeActions((action) => actions.push(action));
  return { s, calls, actions, waits, types: () => actions.map((a) => a.type), log: fake.log };
}

describe('the local set payload', () => {
  it('is URL-safe Base64 without padding of the five members in order', () => {
    const payload = encodeLocalSet({
      id: 'x',
      revision: 2,
      name: 'a',
      matchers: [{ kind: 'domain_suffix', value: 'example.com', display: 'Example' }],
    });
    expect(payload).not.toMatch(/[+/=]/);
    const text = new TextDecoder().decode(Uint8Array.from(atob(payload.replace(/-/g, '+').replace(/_/g, '/')), (c) => c.charCodeAt(0)));
    expect(text).toBe(
      '{"splitTunnelConfigVersion":1,"id":"x","revision":2,"name":"a","matchers":[{"kind":"domain_suffix","value":"example.com"}]}',
    );
  });

  it('a new id is a version-4 UUID', () => {
    expect(randomUuid(() => new Uint8Array(16).fill(0xff))).toBe('ffffffff-ffff-4fff-bfff-ffffffffffff');
    expect(randomUuid()).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });
});

describe('split-tunnel effects', () => {
  it('storing a new set sends one fresh id as configId and inside the payload, then closes the editor', async () => {
    const t = store({ 'splittunnel.set': STATE, 'splittunnel.get': STATE });
    t.s.dispatch({ type: 'splitTunnel.createRequested' });
    t.s.dispatch({ type: 'splitTunnel.nameChanged', name: 'New' });
    t.s.dispatch({ type: 'splitTunnel.saveRequested' });
    await settle();
    const call = t.calls.find((c) => c.op === 'splittunnel.set')!.params as Record<string, unknown>;
    expect(call).toMatchObject({ action: 'store', scope: 'local', baseGeneration: 3, locale: 'en' });
    expect(decode(call.payload as string)).toMatchObject({ id: call.configId, revision: 1, name: 'New' });
    expect(t.types()).toEqual(expect.arrayContaining(['splitTunnel.loaded', 'splitTunnel.saved']));
    expect(t.s.getState().splitTunnel.editor).toBeNull();
  });

  it('a failed save keeps the editor open with the error; an unknown operation turns the feature off', async () => {
    const failing = store({ 'splittunnel.set': engineError('E_BUSY'), 'splittunnel.get': STATE });
    failing.s.dispatch({ type: 'splitTunnel.editorOpened', configId: 'a' });
    failing.s.dispatch({ type: 'splitTunnel.saveRequested' });
    await settle();
    expect(failing.s.getState().splitTunnel.editor).toMatchObject({ saving: false, error: { safeCode: 'E_BUSY' } });
    const old = store({});
    old.s.dispatch({ type: 'splitTunnel.refreshRequested' });
    await settle();
    expect(old.s.getState().splitTunnel.supported).toBe(false);
  });

  it('a mode the engine never confirms is reverted after the wait; a refused one at once', async () => {
    const silent = store({ 'splittunnel.set': () => new Promise(() => {}) });
    silent.s.dispatch({ type: 'splitTunnel.modeRequested', mode: 'bypass' });
    await settle();
    expect(silent.waits.map((w) => w.ms)).toEqual([5000]);
    expect(silent.s.getState().splitTunnel.mode).toBe('bypass');
    silent.waits[0]!.release();
    await settle();
    expect(silent.s.getState().splitTunnel).toMatchObject({ mode: 'off', modeSaveFailed: true, modeRequest: null });

    const refused = store({ 'splittunnel.set': engineError('E_FORBIDDEN') });
    refused.s.dispatch({ type: 'splitTunnel.modeRequested', mode: 'bypass' });
    await settle();
    expect(refused.s.getState().splitTunnel).toMatchObject({ mode: 'off', modeRequest: null, phase: { kind: 'error' } });
  });

  it('a validation failure answers invalid with the host code, under its own token', async () => {
    const t = store({ 'splittunnel.validateMatcher': engineError('E_INVALID_PARAMS') });
    t.s.dispatch({ type: 'splitTunnel.createRequested' });
    t.s.dispatch({ type: 'splitTunnel.draftChanged', value: '???' });
    await settle();
    expect(t.calls.at(-1)).toEqual({ op: 'splittunnel.validateMatcher', params: { kind: '', value: '???' } });
    expect(t.s.getState().splitTunnel.editor?.validation).toMatchObject({
      pending: false,
      valid: false,
      errorCode: 'E_INVALID_PARAMS',
      token: 1,
    });
  });

  it('a scan stopped while a poll waits makes that poll do nothing', async () => {
    const t = store(
      {
        'splittunnel.watch.start': { watching: true, names: 0, queries: 0, remainingSeconds: 30 },
        'splittunnel.watch.progress': { watching: true, names: 5, queries: 5, remainingSeconds: 29 },
        'splittunnel.watch.stop': { zones: [{ zone: 'example.com', names: ['a.example.com'], count: 2 }] },
      },
      ready({ splitTunnel: { phase: { kind: 'content' }, engineSupported: true, tunnelPhase: 'connected' } }),
    );
    t.s.dispatch({ type: 'splitTunnel.scanRequested', windowSeconds: 30 });
    await settle();
    expect(t.waits).toHaveLength(1);
    t.s.dispatch({ type: 'splitTunnel.scanStopRequested' });
    await settle();
    t.waits[0]!.release();
    await settle();
    expect(t.calls.map((c) => c.op)).not.toContain('splittunnel.watch.progress');
    expect(t.s.getState().splitTunnel.scan).toMatchObject({
      running: false,
      zones: [{ zone: 'example.com', covered: false, exactOnly: false, broader: null }],
      queries: 2,
    });
  });

  it('dismissing a zone reports the write for its scan, then reloads the saved scans; a failed one keeps the zone', async () => {
    const scan = { id: 's1', name: 'n', savedAt: '', startedAt: '', windowSeconds: 30, zoneCount: 2, dropped: 0 };
    const zone = (name: string) => ({ zone: name, names: [], count: 1, tunneled: false, covered: false, exactOnly: false, broader: null });
    const open = ready({
      splitTunnel: {
        phase: { kind: 'content' },
        savedScans: {
          pendingScanId: null,
          loading: false,
          scans: [scan],
          open: { scan, zones: [zone('a.example'), zone('b.example')], selected: [] },
          failure: null,
        },
      },
    });
    const ok = store(
      {
        'splittunnel.review.set': { review: { ignored: [], dismissed: [{ scanId: 's1', zones: ['a.example'] }] } },
        'splittunnel.scans.list': { scans: [{ ...scan, zoneCount: 1 }] },
      },
      open,
    );
    ok.s.dispatch({ type: 'splitTunnel.zoneDismissRequested', scanId: 's1', zone: 'a.example' });
    await settle();
    expect(ok.calls.map((c) => c.op)).toEqual(['splittunnel.review.set', 'splittunnel.scans.list']);
    expect(ok.calls[0]!.params).toEqual({ action: 'dismiss', scanId: 's1', zone: 'a.example' });
    expect(ok.s.getState().splitTunnel.savedScans).toMatchObject({
      pendingScanId: null,
      open: { zones: [zone('b.example')] },
      scans: [{ zoneCount: 1 }],
    });

    const bad = store({ 'splittunnel.review.set': engineError('E_BUSY') }, open);
    bad.s.dispatch({ type: 'splitTunnel.zoneDismissRequested', scanId: 's1', zone: 'a.example' });
    await settle();
    expect(bad.calls.map((c) => c.op)).toEqual(['splittunnel.review.set']);
    expect(bad.s.getState().splitTunnel.savedScans).toMatchObject({
      pendingScanId: null,
      failure: { safeCode: 'E_BUSY' },
      open: { zones: [zone('a.example'), zone('b.example')] },
    });
  });

  it('a scan saved while a new scan started does not mark the new one saved', async () => {
    const save = deferred<Record<string, unknown>>();
    const finished = { zones: [{ zone: 'example.com', names: [], count: 1 }] };
    const t = store(
      {
        'splittunnel.watch.start': { watching: false, names: 0, queries: 0, remainingSeconds: 0 },
        'splittunnel.watch.stop': finished,
        'splittunnel.scans.save': () => save.promise,
      },
      ready({ splitTunnel: { phase: { kind: 'content' }, engineSupported: true, tunnelPhase: 'connected' } }),
    );
    t.s.dispatch({ type: 'splitTunnel.scanRequested', windowSeconds: 30 });
    await settle();
    t.s.dispatch({ type: 'splitTunnel.scanSaveRequested', name: '' });
    t.s.dispatch({ type: 'splitTunnel.scanRequested', windowSeconds: 60 });
    await settle();
    save.resolve({ scans: [] });
    await settle();
    expect(t.types()).not.toContain('splitTunnel.scanSaveCompleted');
    expect(t.calls.find((c) => c.op === 'splittunnel.scans.save')?.params).toEqual({});
  });

  it('a read of a saved scan overtaken by a newer one is dropped', async () => {
    const first = deferred<Record<string, unknown>>();
    const scan = (id: string) => ({ scan: { id, name: id, savedAt: '', startedAt: '', windowSeconds: 30, zoneCount: 0, zones: [] } });
    const t = store({ 'splittunnel.scans.get': (params) => (params?.scanId === 's1' ? first.promise : scan('s2')) });
    t.s.dispatch({ type: 'splitTunnel.savedScanOpened', scanId: 's1' });
    t.s.dispatch({ type: 'splitTunnel.savedScanOpened', scanId: 's2' });
    await settle();
    first.resolve(scan('s1'));
    await settle();
    expect(t.s.getState().splitTunnel.savedScans.open?.scan.id).toBe('s2');
  });

  it.each([
    ['without its link fails, not loading for ever', { configId: 'a', name: 'A' }, ''],
    ['without its set id is the asked set’s', { name: 'A', link: 'ortavo://split-set/1/x' }, 'ortavo://split-set/1/x'],
  ])('a share answer %s', async (_case, answer, link) => {
    const t = store({ 'splittunnel.export': { share: answer } });
    t.s.dispatch({ type: 'splitTunnel.shareRequested', configId: 'a' });
    await settle();
    const share = t.s.getState().splitTunnel.share;
    expect(share).toMatchObject({ configId: 'a', loading: false, link });
    expect(share?.error !== null).toBe(link === '');
  });

  it('a share link is previewed, then stored only on confirmation, then the import closes', async () => {
    const t = store({
      'splittunnel.preview': { preview: { accepted: true, payload: 'P', name: 'Shared', matcherCount: 2 } },
      'splittunnel.set': STATE,
    });
    t.s.dispatch({ type: 'splitTunnel.importOpened', text: 'ortavo://split-set/1/abc' });
    await settle();
    expect(t.calls.map((c) => c.op)).toEqual(['splittunnel.preview']);
    expect(t.s.getState().splitTunnel.import?.preview).toMatchObject({ name: 'Shared', matchers: [], truncated: false, description: '' });
    t.s.dispatch({ type: 'splitTunnel.importConfirmed' });
    await settle();
    expect(t.calls.at(-1)).toEqual({
      op: 'splittunnel.set',
      params: { action: 'import', baseGeneration: 3, scope: 'local', payload: 'P', locale: 'en' },
    });
    expect(t.s.getState().splitTunnel.import).toBeNull();
  });

  it('a preview answered after its text was replaced is dropped, so only the set shown is stored', async () => {
    const late = new Map(
      ['first', 'third', 'failing'].map((name) => [`ortavo://split-set/1/${name}`, deferred<Record<string, unknown>>()]),
    );
    const t = store({
      'splittunnel.preview': (params) =>
        late.get(String(params?.text))?.promise ?? { preview: { accepted: true, payload: 'SECOND', name: 'Second' } },
    });
    const answer = (name: string, reply: Record<string, unknown> | Error) => {
      const pending = late.get(`ortavo://split-set/1/${name}`)!;
      if (reply instanceof Error) pending.reject(reply);
      else pending.resolve(reply);
    };
    // A second link arrives while the first is still being checked.
    t.s.dispatch({ type: 'splitTunnel.importOpened', text: 'ortavo://split-set/1/first' });
    t.s.dispatch({ type: 'splitTunnel.importOpened', text: 'ortavo://split-set/1/second' });
    await settle();
    answer('first', { preview: { accepted: true, payload: 'FIRST', name: 'First' } });
    await settle();
    expect(t.s.getState().splitTunnel.import).toMatchObject({ text: 'ortavo://split-set/1/second', preview: { payload: 'SECOND' } });

    // Typing over a text under check ends that check: its answer, good or bad, is not the new text's.
    t.s.dispatch({ type: 'splitTunnel.importOpened', text: 'ortavo://split-set/1/third' });
    t.s.dispatch({ type: 'splitTunnel.importTextChanged', text: 'ortavo://split-set/1/thir' });
    t.s.dispatch({ type: 'splitTunnel.importOpened', text: 'ortavo://split-set/1/failing' });
    t.s.dispatch({ type: 'splitTunnel.importTextChanged', text: 'typed' });
    await settle();
    expect(t.s.getState().splitTunnel.import).toMatchObject({ text: 'typed', checking: false, preview: null, error: null });
    answer('third', { preview: { accepted: true, payload: 'THIRD' } });
    answer('failing', engineError('E_BUSY'));
    await settle();
    expect(t.s.getState().splitTunnel.import).toMatchObject({ text: 'typed', checking: false, preview: null, error: null });
    t.s.dispatch({ type: 'splitTunnel.importConfirmed' });
    await settle();
    expect(t.calls.filter((c) => c.op === 'splittunnel.set')).toEqual([]);
  });

  it('an engine that cannot share turns sharing off; a failed import keeps the preview', async () => {
    const t = store({ 'splittunnel.preview': { preview: { accepted: true, payload: 'P' } }, 'splittunnel.set': engineError('E_BUSY') });
    t.s.dispatch({ type: 'splitTunnel.shareRequested', configId: 'a' });
    await settle();
    expect(t.s.getState().splitTunnel).toMatchObject({ share: null, shareSupported: false });
    const u = store({ 'splittunnel.preview': { preview: { accepted: true, payload: 'P' } }, 'splittunnel.set': engineError('E_BUSY') });
    u.s.dispatch({ type: 'splitTunnel.importOpened', text: 'x' });
    await settle();
    u.s.dispatch({ type: 'splitTunnel.importConfirmed' });
    await settle();
    expect(u.s.getState().splitTunnel.import).toMatchObject({ storing: false, error: { safeCode: 'E_BUSY' }, preview: { payload: 'P' } });
  });

  it('a share file read through the Open dialog is previewed; a cancelled dialog does nothing', async () => {
    const texts = [
      { chosen: true, fileName: 'a.ortavo-split', text: 'ortavo://split-set/1/zz' },
      { chosen: false, fileName: '', text: '' },
    ];
    const t = store({ 'splittunnel.preview': { preview: { accepted: false, refused: 'signed' } } }, ready(), {
      openTextFile: async () => texts.shift()!,
    });
    t.s.dispatch({ type: 'splitTunnel.importOpened', text: null });
    t.s.dispatch({ type: 'splitTunnel.importFileRequested' });
    await settle();
    expect(t.s.getState().splitTunnel.import).toMatchObject({ text: 'ortavo://split-set/1/zz', refused: 'signed' });
    t.s.dispatch({ type: 'splitTunnel.importFileRequested' });
    await settle();
    expect(t.calls.filter((c) => c.op === 'splittunnel.preview')).toHaveLength(1);
  });

  it('running programs come from the host; its failure shows in the picker', async () => {
    const ok = store({}, ready(), {
      runningApps: async () => [
        { name: 'code.exe', instances: 2 },
        { name: '', instances: 1 },
      ],
    });
    ok.s.dispatch({ type: 'splitTunnel.createRequested' });
    ok.s.dispatch({ type: 'splitTunnel.appPickerRequested' });
    await settle();
    expect(ok.s.getState().splitTunnel.appPicker).toMatchObject({
      loading: false,
      apps: [{ name: 'code.exe', title: null, instances: 2 }],
    });
    const bad = store({}, ready(), { runningApps: async () => Promise.reject(engineError('E_UNAVAILABLE')) });
    bad.s.dispatch({ type: 'splitTunnel.createRequested' });
    bad.s.dispatch({ type: 'splitTunnel.appPickerRequested' });
    await settle();
    expect(bad.s.getState().splitTunnel.appPicker).toMatchObject({ loading: false, error: { safeCode: 'E_UNAVAILABLE' } });
  });

  it('program icons reach the state; their expiry wakes the views while the store lives, never after it ends', async () => {
    vi.useFakeTimers();
    try {
      const asked: unknown[] = [];
      const host = {
        appIcons: async (names: string[], remember: boolean) => {
          asked.push([names, remember]);
          return names.filter((name) => name === 'code.exe').map((name) => ({ name, dataUrl: 'data:image/png;base64,AAAA' }));
        },
      };
      const changes = (t: ReturnType<typeof store>) => t.types().filter((type) => type === 'splitTunnel.iconsChanged').length;
      const [living, ended] = [store({}, ready(), host), store({}, ready(), host)];
      for (const t of [living, ended]) t.s.dispatch({ type: 'splitTunnel.iconsWanted', names: ['Code.exe', 'gone.exe'], remember: true });
      await vi.advanceTimersByTimeAsync(0);
      expect(asked).toEqual([
        [['code.exe', 'gone.exe'], true],
        [['code.exe', 'gone.exe'], true],
      ]);
      expect(living.s.getState().splitTunnel.icons).toEqual({ 'code.exe': 'data:image/png;base64,AAAA' });
      ended.s.dispose();
      await vi.advanceTimersByTimeAsync(5_000);
      expect([changes(living), changes(ended)]).toEqual([2, 1]);
      living.s.dispose();
      // An ended store keeps no timer for icons nobody will see.
      expect(vi.getTimerCount()).toBe(0);
      await vi.advanceTimersByTimeAsync(300_000);
      expect([changes(living), changes(ended)]).toEqual([2, 1]);
    } finally {
      vi.useRealTimers();
    }
  });
});
