import { describe, expect, it } from 'vitest';
import { kinds, reduce, stateWith, tunnelSnapshot } from '../../../test/store-harness';
import { config } from '../records/split-tunnel';
import type { AppState } from '../state';
import type { Action } from '../types';
import { canAssign, selfTestOutcome, setsForMode, verdictAgrees, type SplitTunnelSlice, type Validation } from './split-tunnel';

const local = (id: string, patch: Record<string, unknown> = {}) =>
  config({
    id,
    source: 'local',
    name: id,
    revision: 1,
    enabled: false,
    matchers: [{ kind: 'domain_suffix', value: `${id}.example`, display: `${id}.example` }],
    ...patch,
  });
const cloud = (id: string, patch: Record<string, unknown> = {}) => config({ id, source: 'cloud', name: id, enabled: false, ...patch });

function loadedState(split: Partial<SplitTunnelSlice> = {}, rest: Parameters<typeof stateWith>[0] = {}): AppState {
  return stateWith({
    connection: { link: 'ready' },
    splitTunnel: {
      phase: { kind: 'content' },
      engineSupported: true,
      featureAvailable: true,
      generation: 7,
      configs: [local('a'), local('b'), cloud('c')],
      ...split,
    },
    ...rest,
  });
}

const split = (state: AppState) => state.splitTunnel;

describe('loading', () => {
  it.each<[string, Action, AppState, boolean]>([
    ['a ready link', { type: 'service.linkChanged', link: 'ready' }, stateWith({}), true],
    ['a link that drops', { type: 'service.linkChanged', link: 'disconnected' }, stateWith({}), false],
    ['opening the route from elsewhere', { type: 'shell.settingsRouteOpened', route: 'splitTunnel' }, stateWith({}), true],
    [
      'moving between its own routes',
      { type: 'shell.settingsRouteOpened', route: 'splitTunnelImport' },
      stateWith({ shell: { activeTab: 'settings', settingsRoute: 'splitTunnel' } }),
      false,
    ],
    ['another route', { type: 'shell.settingsRouteOpened', route: 'journal' }, stateWith({}), false],
    [
      'a ready link without the feature',
      { type: 'service.linkChanged', link: 'ready' },
      stateWith({ splitTunnel: { supported: false } }),
      false,
    ],
  ])('%s loads: %s', (_name, action, state, loads) => {
    const effects = reduce(state, action).effects.filter((e) => e.kind === 'splitTunnel.load');
    expect(effects).toEqual(loads ? [{ kind: 'splitTunnel.load', configId: null }] : []);
  });

  it('a load stores the state, clears busy sets and refreshes an untouched editor of the named set', () => {
    let state = loadedState({ toggleInFlight: ['a'], modeRequest: { restore: 'off', token: 1 } });
    state = reduce(state, { type: 'splitTunnel.editorOpened', configId: 'a' }).state;
    const renamed = local('a', { name: 'Renamed', revision: 2 });
    const { state: after } = reduce(state, {
      type: 'splitTunnel.loaded',
      status: { mode: 'bypass', generation: 9 },
      limits: split(state).limits,
      configs: [renamed],
      configId: 'a',
      assignments: [],
    });
    expect(split(after)).toMatchObject({
      mode: 'bypass',
      generation: 9,
      toggleInFlight: [],
      modeRequest: null,
      phase: { kind: 'content' },
    });
    expect(split(after).editor).toMatchObject({ name: 'Renamed', revision: 2 });
  });

  it('a load keeps a dirty editor as the user left it', () => {
    const state = reduce(
      loadedState(),
      { type: 'splitTunnel.editorOpened', configId: 'a' },
      { type: 'splitTunnel.nameChanged', name: 'Mine' },
    ).state;
    const after = reduce(state, {
      type: 'splitTunnel.loaded',
      status: {},
      limits: split(state).limits,
      configs: [local('a', { name: 'Theirs' })],
      configId: 'a',
      assignments: [],
    }).state;
    expect(split(after).editor?.name).toBe('Mine');
  });

  it('an engine without the feature empties the screen and closes the editor', () => {
    const state = reduce(loadedState(), { type: 'splitTunnel.createRequested' }, { type: 'splitTunnel.unavailable' }).state;
    expect(split(state)).toMatchObject({ supported: false, phase: { kind: 'empty', reason: 'splitTunnel.unavailable' }, editor: null });
  });

  it('never takes back an older generation: a slow read after a change, or a late event, is dropped', () => {
    const answer = (generation: number, mode: string, configs = [local('a')]): Action => ({
      type: 'splitTunnel.loaded',
      status: { mode, generation },
      limits: split(loadedState()).limits,
      configs,
      configId: null,
      assignments: [],
    });
    const changed = reduce(loadedState(), answer(8, 'bypass', [local('a', { enabled: true })])).state;
    const stale = reduce(changed, answer(7, 'off'), { type: 'splitTunnel.stateChanged', status: { mode: 'off', generation: 6 } });
    expect(stale.state.splitTunnel).toBe(changed.splitTunnel);
    expect(stale.effects).toEqual([]);
    const toggled = reduce(stale.state, { type: 'splitTunnel.configToggled', configId: 'a' }).effects;
    expect(toggled).toMatchObject([{ kind: 'splitTunnel.setEnabled', enabled: false, baseGeneration: 8 }]);

    // An engine met again over a new link may count from the start.
    const restarted = reduce(changed, { type: 'service.linkChanged', link: 'disconnected' }, answer(1, 'only_listed')).state;
    expect(split(restarted)).toMatchObject({ generation: 1, mode: 'only_listed' });
  });

  it('an event with a new generation reloads; one with the same does not', () => {
    const state = loadedState();
    expect(kinds(reduce(state, { type: 'splitTunnel.stateChanged', status: { generation: 8 } }).effects)).toEqual(['splitTunnel.load']);
    expect(kinds(reduce(state, { type: 'splitTunnel.stateChanged', status: { generation: 7 } }).effects)).toEqual([]);
  });
});

describe('mode', () => {
  it('shows the new mode at once and asks the engine, with a wait for its word', () => {
    const { state, effects } = reduce(loadedState(), { type: 'splitTunnel.modeRequested', mode: 'bypass' });
    expect(split(state)).toMatchObject({ mode: 'bypass', modeRequest: { restore: 'off', token: 1 } });
    expect(effects).toEqual([
      { kind: 'splitTunnel.setMode', mode: 'bypass', baseGeneration: 7 },
      { kind: 'splitTunnel.awaitMode', token: 1 },
    ]);
  });

  it.each<[string, Action[], string, boolean]>([
    [
      'the engine reports the new mode first',
      [
        { type: 'splitTunnel.stateChanged', status: { mode: 'bypass' } },
        { type: 'splitTunnel.modeNotConfirmed', token: 1 },
      ],
      'bypass',
      false,
    ],
    [
      'the wait runs out',
      [
        { type: 'splitTunnel.stateChanged', status: { mode: 'off' } },
        { type: 'splitTunnel.modeNotConfirmed', token: 1 },
      ],
      'off',
      true,
    ],
    [
      'a late wait of an older request',
      [
        { type: 'splitTunnel.modeRequested', mode: 'only_listed' },
        { type: 'splitTunnel.modeNotConfirmed', token: 1 },
      ],
      'only_listed',
      false,
    ],
  ])('%s', (_name, actions, mode, failed) => {
    const start = reduce(loadedState(), { type: 'splitTunnel.modeRequested', mode: 'bypass' }).state;
    const { state } = reduce(start, ...actions);
    expect(split(state).mode).toBe(mode);
    expect(split(state).modeSaveFailed).toBe(failed);
  });

  it('refuses an unknown mode and the mode already held', () => {
    expect(reduce(loadedState(), { type: 'splitTunnel.modeRequested', mode: 'sideways' }).effects).toEqual([]);
    expect(reduce(loadedState(), { type: 'splitTunnel.modeRequested', mode: 'off' }).effects).toEqual([]);
  });
});

describe('sets', () => {
  it('a toggle flips the switch at once, marks the set busy and ignores a second press', () => {
    const first = reduce(loadedState(), { type: 'splitTunnel.configToggled', configId: 'c' });
    expect(split(first.state).configs.find((c) => c.id === 'c')?.enabled).toBe(true);
    expect(first.effects).toEqual([
      {
        kind: 'splitTunnel.setEnabled',
        scope: 'cloud',
        configId: 'c',
        enabled: true,
        baseGeneration: 7,
      },
    ]);
    expect(reduce(first.state, { type: 'splitTunnel.configToggled', configId: 'c' }).effects).toEqual([]);
  });

  it('a withdrawn set that is off cannot be switched on', () => {
    const state = loadedState({ configs: [cloud('w', { withdrawn: true })] });
    expect(reduce(state, { type: 'splitTunnel.configToggled', configId: 'w' }).effects).toEqual([]);
  });

  it('deleting asks first, then keeps the set busy until the engine answers', () => {
    const asked = reduce(loadedState(), { type: 'splitTunnel.deleteRequested', configId: 'a' });
    expect(asked.effects).toEqual([]);
    expect(asked.state.shell.confirmation).toMatchObject({
      titleKey: 'settings.splitTunnel.local.delete',
      messageArgs: { p1: 'a' },
      destructive: true,
      confirm: { type: 'splitTunnel.deleteConfirmed', configId: 'a' },
    });
    const confirmed = reduce(asked.state, { type: 'splitTunnel.deleteConfirmed', configId: 'a' });
    expect(kinds(confirmed.effects)).toEqual(['splitTunnel.delete']);
    expect(split(confirmed.state).toggleInFlight).toEqual(['a']);
    expect(confirmed.state.shell.confirmation).toBeNull();
    expect(reduce(loadedState(), { type: 'splitTunnel.deleteRequested', configId: 'c' }).state.shell.confirmation).toBeNull();
  });

  it('mode sets toggle one id in the panel mode and send both modes', () => {
    const state = loadedState({ assignments: [{ mode: 'bypass', cloud: ['c'], local: [] }] });
    const { effects } = reduce(
      state,
      { type: 'splitTunnel.modeSetsOpened', mode: 'only_listed' },
      { type: 'splitTunnel.modeSetToggled', configId: 'a' },
    );
    expect(effects).toEqual([
      {
        kind: 'splitTunnel.setAssignments',
        baseGeneration: 7,
        modes: [
          { mode: 'only_listed', cloud: [], local: ['a'] },
          { mode: 'bypass', cloud: ['c'], local: [] },
        ],
      },
    ]);
  });

  it('with a limit of 2 local sets and two assigned, a third cannot be added', () => {
    const state = split(
      loadedState({
        configs: [local('a'), local('b'), local('d')],
        limits: { ...split(stateWith({})).limits, maximumEnabledLocalConfigs: 2 },
        assignments: [{ mode: 'bypass', cloud: [], local: ['a', 'b'] }],
      }),
    );
    expect(state.configs.map((c) => canAssign(state, 'bypass', c))).toEqual([true, true, false]);
    expect(setsForMode(state, 'bypass').map((c) => c.id)).toEqual(['a', 'b']);
    expect(setsForMode(state, 'only_listed')).toEqual([]);
  });
});

describe('editor', () => {
  const typing = (state: AppState, value: string) => reduce(state, { type: 'splitTunnel.draftChanged', value });
  const validated = (token: number, patch: Partial<Validation> = {}): Action => ({
    type: 'splitTunnel.draftValidated',
    token,
    validation: { valid: true, kind: 'domain_suffix', canonicalValue: 'example.com', display: 'example.com', errorCode: null, ...patch },
  });
  const open = () => reduce(loadedState(), { type: 'splitTunnel.editorOpened', configId: 'a' }).state;

  it('asks the engine for each draft and keeps only the answer to the latest', () => {
    const first = typing(open(), 'exa');
    expect(first.effects).toEqual([{ kind: 'splitTunnel.validate', matcherKind: null, value: 'exa', token: 1 }]);
    const second = typing(first.state, 'example.com');
    const stale = reduce(second.state, validated(1, { canonicalValue: 'exa' })).state;
    expect(split(stale).editor?.validation).toMatchObject({ pending: true, token: 2 });
    const fresh = reduce(stale, validated(2)).state;
    expect(split(fresh).editor?.validation).toMatchObject({ pending: false, valid: true, canonicalValue: 'example.com' });
  });

  it('a blank draft settles without asking', () => {
    const { state, effects } = typing(open(), '   ');
    expect(effects).toEqual([]);
    expect(split(state).editor?.validation).toMatchObject({ pending: false, valid: false, input: '   ' });
  });

  it('adds an acceptable rule once and refuses its duplicate without a request', () => {
    let state = reduce(typing(open(), 'example.com').state, validated(1), { type: 'splitTunnel.ruleAdded' }).state;
    expect(split(state).editor).toMatchObject({ draft: '', dirty: true });
    expect(split(state).editor?.matchers.at(-1)).toEqual({ kind: 'domain_suffix', value: 'example.com', display: 'example.com' });
    state = reduce(typing(state, 'EXAMPLE.com').state, validated(2)).state;
    const again = reduce(state, { type: 'splitTunnel.ruleAdded' });
    expect(again.effects).toEqual([]);
    expect(split(again.state).editor?.validation).toMatchObject({ valid: false, errorCode: 'matcher_duplicate' });
    expect(split(again.state).editor?.matchers).toHaveLength(2);
  });

  it('a pending draft is not added', () => {
    const state = typing(reduce(typing(open(), 'example.com').state, validated(1)).state, 'example.org').state;
    expect(split(reduce(state, { type: 'splitTunnel.ruleAdded' }).state).editor?.matchers).toHaveLength(1);
  });

  it('a picked program becomes an app rule once', () => {
    const state = reduce(
      open(),
      { type: 'splitTunnel.appPickerRequested' },
      { type: 'splitTunnel.appPicked', name: 'code.exe' },
      { type: 'splitTunnel.appPickerRequested' },
      { type: 'splitTunnel.appPicked', name: 'code.exe' },
    ).state;
    expect(split(state).editor?.matchers.filter((m) => m.kind === 'app')).toEqual([
      { kind: 'app', value: 'code.exe', display: 'code.exe' },
    ]);
    expect(split(state).appPicker).toBeNull();
  });

  it('saves a trimmed name with the next revision; a blank name cannot be saved', () => {
    const saved = reduce(open(), { type: 'splitTunnel.nameChanged', name: '  Work  ' }, { type: 'splitTunnel.saveRequested' });
    expect(saved.effects).toEqual([
      {
        kind: 'splitTunnel.store',
        configId: 'a',
        name: 'Work',
        revision: 2,
        matchers: split(loadedState()).configs[0]!.matchers,
        baseGeneration: 7,
      },
    ]);
    expect(split(saved.state).editor?.saving).toBe(true);
    expect(reduce(open(), { type: 'splitTunnel.nameChanged', name: '   ' }, { type: 'splitTunnel.saveRequested' }).effects).toEqual([]);
  });

  it.each([
    ['that succeeds', { type: 'splitTunnel.saved' }],
    ['that fails', { type: 'splitTunnel.saveFailed', error: { messageKey: 'common.error.generic', safeCode: 'E_BUSY', retryable: true } }],
  ] as const)('a save %s, answered after its editor was left, does not touch the set opened since', (_name, outcome) => {
    const editing = reduce(
      open(),
      { type: 'splitTunnel.nameChanged', name: 'A again' },
      { type: 'splitTunnel.saveRequested' },
      { type: 'splitTunnel.editorClosed' },
      { type: 'splitTunnel.editorOpened', configId: 'b' },
      { type: 'splitTunnel.nameChanged', name: 'B, not saved yet' },
    ).state;
    const editor = split(reduce(editing, outcome).state).editor;
    expect(editor).toMatchObject({ configId: 'b', name: 'B, not saved yet', dirty: true, saving: false, error: null });
  });
});

describe('scan', () => {
  const connected = () =>
    reduce(loadedState({ configs: [local('a', { enabled: true }), local('b')] }), {
      type: 'service.statusChanged',
      snapshot: tunnelSnapshot('connected'),
    }).state;

  it.each([
    ['without a tunnel', loadedState(), 'scan_no_tunnel'],
    ['without engine support', loadedState({ engineSupported: false }), 'scan_unsupported'],
  ])('cannot start %s', (_name, state, failure) => {
    const result = reduce(state, { type: 'splitTunnel.scanRequested', windowSeconds: 60 });
    expect(result.effects).toEqual([]);
    expect(split(result.state).scan).toMatchObject({ running: false, failure });
  });

  it('starts with the rules of the enabled sets as ignored, polls while watching and stops after', () => {
    const started = reduce(connected(), { type: 'splitTunnel.scanRequested', windowSeconds: 60 });
    expect(started.effects).toEqual([
      { kind: 'splitTunnel.scanStart', windowSeconds: 60, ignored: split(connected()).configs[0]!.matchers },
    ]);
    const polled = reduce(started.state, {
      type: 'splitTunnel.scanProgressed',
      watching: true,
      names: 3,
      queries: 9,
      remainingSeconds: 50,
      dropped: 0,
    });
    expect(kinds(polled.effects)).toEqual(['splitTunnel.scanPoll']);
    const done = reduce(polled.state, {
      type: 'splitTunnel.scanProgressed',
      watching: false,
      names: 3,
      queries: 9,
      remainingSeconds: 0,
      dropped: 0,
    });
    expect(kinds(done.effects)).toEqual(['splitTunnel.scanStop']);
  });

  it('accepting zones stores one new set "scan" keeping exact or suffix', () => {
    const zones = [
      { zone: 'cdn.example', names: ['a.cdn.example'], count: 4, tunneled: false, covered: false, exactOnly: true, broader: null },
      {
        zone: 'example.org',
        names: ['x.example.org', 'y.example.org'],
        count: 2,
        tunneled: false,
        covered: false,
        exactOnly: false,
        broader: null,
      },
      { zone: 'covered.example', names: [], count: 1, tunneled: true, covered: true, exactOnly: false, broader: null },
    ];
    let state = reduce(
      connected(),
      { type: 'splitTunnel.scanRequested', windowSeconds: 30 },
      { type: 'splitTunnel.scanFinished', zones, dropped: 1 },
    ).state;
    expect(split(state).scan).toMatchObject({ names: 3, queries: 7, dropped: 1, running: false });
    state = reduce(state, ...zones.map((z): Action => ({ type: 'splitTunnel.scanZoneToggled', zone: z.zone }))).state;
    expect(split(state).scan?.selected).toEqual(['cdn.example', 'example.org']);
    const accepted = reduce(state, { type: 'splitTunnel.scanZonesAccepted' });
    expect(split(accepted.state).scan).toBeNull();
    expect(accepted.effects).toEqual([
      expect.objectContaining({
        kind: 'splitTunnel.store',
        configId: null,
        name: 'scan',
        revision: 0,
        matchers: [
          { kind: 'domain_exact', value: 'cdn.example', display: 'cdn.example' },
          { kind: 'domain_suffix', value: 'example.org', display: 'example.org' },
        ],
      }),
    ]);
  });
});

describe('saved scans', () => {
  const scan = (id: string, zoneCount = 2) => ({
    id,
    name: id,
    savedAt: '2026-12-01T10:00:00Z',
    startedAt: '',
    windowSeconds: 30,
    zoneCount,
    dropped: 0,
  });
  const zone = (name: string) => ({ zone: name, names: [], count: 1, tunneled: false, covered: false, exactOnly: false, broader: null });

  it('a dismissed zone leaves the open scan, its selection and its counts', () => {
    let state = reduce(
      loadedState(),
      { type: 'splitTunnel.savedScansLoaded', scans: [scan('s1')] },
      { type: 'splitTunnel.savedScanLoaded', scan: scan('s1'), zones: [zone('a.example'), zone('b.example')] },
      { type: 'splitTunnel.savedScanZoneToggled', zone: 'a.example' },
    ).state;
    const asked = reduce(state, { type: 'splitTunnel.zoneDismissRequested', scanId: 's1', zone: 'a.example' });
    expect(asked.effects).toEqual([{ kind: 'splitTunnel.setReview', action: 'dismiss', matcher: null, scanId: 's1', zone: 'a.example' }]);
    state = reduce(asked.state, {
      type: 'splitTunnel.savedScanWriteFinished',
      scanId: 's1',
      error: null,
      dismissedZone: 'a.example',
    }).state;
    expect(split(state).savedScans).toMatchObject({
      pendingScanId: null,
      open: { zones: [zone('b.example')], selected: [], scan: { zoneCount: 1 } },
      scans: [{ zoneCount: 1 }],
    });
  });

  it('a delete closes the open scan; a failed one keeps the failure', () => {
    const open = reduce(
      loadedState(),
      { type: 'splitTunnel.savedScanLoaded', scan: scan('s1'), zones: [] },
      { type: 'splitTunnel.savedScanDeleteRequested', scanId: 's1' },
    ).state;
    expect(split(reduce(open, { type: 'splitTunnel.savedScanWriteFinished', scanId: 's1', error: null }).state).savedScans.open).toBeNull();
    const error = { messageKey: 'common.error.generic', safeCode: null, retryable: true };
    expect(split(reduce(open, { type: 'splitTunnel.savedScanWriteFinished', scanId: 's1', error }).state).savedScans).toMatchObject({
      failure: error,
      pendingScanId: null,
    });
  });
});

describe('sharing and import', () => {
  const preview = (patch: Record<string, unknown> = {}) => ({
    accepted: true,
    refused: null,
    payload: 'PAYLOAD',
    name: 'Shared',
    description: '',
    matcherCount: 1,
    appRuleCount: 0,
    matchers: [],
    truncated: false,
    ...patch,
  });

  it('a link only previews; storing waits for the confirmation', () => {
    const opened = reduce(loadedState(), { type: 'splitTunnel.importOpened', text: 'ortavo://split-set/1/abc' });
    expect(opened.effects).toEqual([{ kind: 'splitTunnel.preview', text: 'ortavo://split-set/1/abc' }]);
    const previewed = reduce(opened.state, { type: 'splitTunnel.importPreviewed', text: 'ortavo://split-set/1/abc', preview: preview() });
    expect(previewed.effects).toEqual([]);
    expect(split(previewed.state).import).toMatchObject({ checking: false, preview: { payload: 'PAYLOAD' } });
    const confirmed = reduce(previewed.state, { type: 'splitTunnel.importConfirmed' });
    expect(confirmed.effects).toEqual([{ kind: 'splitTunnel.import', payload: 'PAYLOAD', baseGeneration: 7 }]);
    expect(reduce(confirmed.state, { type: 'splitTunnel.importConfirmed' }).effects).toEqual([]);
  });

  it('a refusal keeps its code and no preview; a preview for text since replaced is dropped', () => {
    const opened = reduce(loadedState(), { type: 'splitTunnel.importOpened', text: 'junk' }).state;
    expect(
      split(
        reduce(opened, { type: 'splitTunnel.importPreviewed', text: 'junk', preview: preview({ accepted: false, refused: 'not_a_share' }) })
          .state,
      ).import,
    ).toMatchObject({ refused: 'not_a_share', preview: null });
    const retyped = reduce(
      loadedState(),
      { type: 'splitTunnel.importOpened', text: null },
      { type: 'splitTunnel.importTextChanged', text: 'other' },
    ).state;
    expect(
      split(reduce(retyped, { type: 'splitTunnel.importPreviewed', text: 'other', preview: preview() }).state).import?.preview,
    ).toBeNull();
  });

  it('sharing is for own sets, and an engine without it closes share and import', () => {
    expect(reduce(loadedState(), { type: 'splitTunnel.shareRequested', configId: 'c' }).effects).toEqual([]);
    const shared = reduce(
      loadedState(),
      { type: 'splitTunnel.shareRequested', configId: 'a' },
      { type: 'splitTunnel.importOpened', text: null },
    );
    expect(kinds(shared.effects)).toEqual(['splitTunnel.export']);
    const off = split(reduce(shared.state, { type: 'splitTunnel.shareUnavailable' }).state);
    expect(off).toMatchObject({ share: null, import: null, shareSupported: false });
  });
});

describe('self test', () => {
  const v = (check: string, route: string, reason: string | null, intercepted: boolean | null = true) => ({
    name: 'n',
    check,
    route,
    reason,
    intercepted,
  });
  const outcome = (mode: string, verdicts: ReturnType<typeof v>[], controls: ReturnType<typeof v>[] = []) =>
    selfTestOutcome({ running: false, answered: true, available: true, reason: null, verdicts, controls, mode, failure: null })?.kind ??
    null;

  it.each([
    ['off with every verdict mode_off', 'off', [v('rule', 'tunnel', 'mode_off')], 'notArmed'],
    ['only listed, matched through the tunnel', 'only_listed', [v('rule', 'tunnel', 'matched_domain')], 'passed'],
    ['bypass, matched going direct', 'bypass', [v('rule', 'direct', 'matched_domain')], 'passed'],
    ['bypass, matched through the tunnel', 'bypass', [v('rule', 'tunnel', 'matched_domain')], 'mismatch'],
    ['an address check need not be intercepted', 'only_listed', [v('address', 'tunnel', 'matched_address', false)], 'passed'],
    ['a domain that was not intercepted', 'only_listed', [v('rule', 'tunnel', 'matched_domain', false)], 'mismatch'],
    ['an unreadable route', 'only_listed', [v('rule', 'sideways', 'matched_domain')], 'mismatch'],
    ['a control going direct in only listed', 'only_listed', [v('rule', 'tunnel', 'matched_domain')], 'passed'],
  ])('%s', (_name, mode, verdicts, expected) => {
    expect(outcome(mode, verdicts)).toBe(expected);
  });

  it('controls count in the tally', () => {
    const test = {
      running: false,
      answered: true,
      available: true,
      reason: null,
      mode: 'only_listed',
      failure: null,
      verdicts: [v('rule', 'tunnel', 'matched_domain')],
      controls: [v('control', 'tunnel', 'unmatched')],
    };
    expect(selfTestOutcome(test)).toEqual({ kind: 'mismatch', agreed: 1, total: 2 });
    expect(verdictAgrees(v('control', 'direct', 'unmatched'), 'only_listed')).toBe(true);
  });
});
