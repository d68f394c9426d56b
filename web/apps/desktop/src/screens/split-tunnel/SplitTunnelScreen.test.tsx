import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import '../../../test/feature-texts';
import { renderLive } from '../../../test/live-screen';
import { renderScreen } from '../../../test/screen-harness';
import { settle, stateWith } from '../../../test/store-harness';
import { config } from '../../store/records/split-tunnel';
import type { Editor, ImportDraft, Share, SplitTunnelSlice } from '../../store/slices/split-tunnel';
import { initialSettings } from '../../store/slices/settings';
import type { AppState } from '../../store/state';
import { qrRows } from '../../store/records/qr';
import { SplitTunnelScreen } from './SplitTunnelScreen';

afterEach(cleanup);

const work = config({
  id: 'w',
  source: 'local',
  name: 'Work',
  revision: 2,
  enabled: true,
  matchers: [{ kind: 'domain_suffix', value: 'corp.example', display: '*.corp.example' }],
});
const banks = config({
  id: 'b',
  source: 'cloud',
  name: 'Banks',
  matchers: [
    { kind: 'domain_suffix', value: 'bank.example' },
    { kind: 'android_package', value: 'ru.bank' },
  ],
});

// A share of the set "Work" as the engine sends it, with a symbol of the smallest size.
const SHARE: Share = {
  configId: 'w',
  loading: false,
  name: 'Work',
  link: 'ortavo://split-set/1/a',
  fileName: 'Work.ortavo-split',
  matcherCount: 1,
  appRuleCount: 0,
  qrSize: 21,
  qrModules: '0'.repeat(441),
  error: null,
};

const VALIDATION = { token: 0, input: '', pending: false, valid: false, kind: null, canonicalValue: null, display: null, errorCode: null };

function editor(patch: Partial<Editor> = {}): Editor {
  return {
    configId: 'w',
    name: 'Work',
    revision: 2,
    matchers: work.matchers,
    draft: '',
    draftKind: null,
    validation: VALIDATION,
    saving: false,
    dirty: false,
    error: null,
    ...patch,
  };
}

function state(split: Partial<SplitTunnelSlice> = {}): AppState {
  return stateWith({
    connection: { link: 'ready' },
    splitTunnel: { phase: { kind: 'content' }, engineSupported: true, appMatchingSupported: true, configs: [work, banks], ...split },
  });
}

const show = (split: Partial<SplitTunnelSlice> = {}, host = {}) =>
  renderScreen(<SplitTunnelScreen onBack={() => {}} />, { state: state(split), host });

describe('the set editor', () => {
  it('types, adds on Enter only a settled valid draft, and saves', () => {
    const view = show({
      editor: editor({
        draft: 'example.org',
        validation: {
          ...VALIDATION,
          token: 1,
          input: 'example.org',
          valid: true,
          kind: 'domain_suffix',
          canonicalValue: 'example.org',
          display: '*.example.org',
        },
      }),
    });
    expect(screen.getByTestId('splitTunnel.editor.hint').textContent).toBe('Will be added as *.example.org');
    fireEvent.keyDown(screen.getByTestId('splitTunnel.editor.draft'), { key: 'Enter' });
    fireEvent.change(screen.getByTestId('splitTunnel.editor.draft'), { target: { value: 'example.net' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(view.actions).toEqual([
      { type: 'splitTunnel.ruleAdded' },
      { type: 'splitTunnel.draftChanged', value: 'example.net' },
      { type: 'splitTunnel.saveRequested' },
    ]);
  });

  it('keeps the last settled hint while a new answer is pending, and refuses to add then', () => {
    const view = show({
      editor: editor({
        draft: 'example.org',
        validation: { ...VALIDATION, token: 2, input: 'example.org', pending: true, valid: false, errorCode: 'invalid_domain' },
      }),
    });
    expect(screen.getByTestId('splitTunnel.editor.hint').textContent).toBe('This is not a valid domain');
    expect(screen.getByRole('button', { name: 'Add' })).toHaveProperty('disabled', true);
    fireEvent.keyDown(screen.getByTestId('splitTunnel.editor.draft'), { key: 'Enter' });
    expect(view.actions).toEqual([]);
  });

  it.each([
    ['a domain', 'domain_suffix', false],
    ['an address', 'ip', true],
  ])('for %s the exact-or-suffix choice is disabled: %s', (_name, kind, disabled) => {
    show({
      editor: editor({
        draft: 'x',
        validation: { ...VALIDATION, token: 1, input: 'x', valid: true, kind, canonicalValue: 'x', display: 'x' },
      }),
    });
    expect(screen.getByRole('radio', { name: 'Exact domain' })).toHaveProperty('disabled', disabled);
  });

  it('a duplicate names the duplicate; a blank name keeps saving off', () => {
    show({
      editor: editor({
        name: '   ',
        draft: 'corp.example',
        validation: { ...VALIDATION, token: 1, input: 'corp.example', errorCode: 'matcher_duplicate' },
      }),
    });
    expect(screen.getByTestId('splitTunnel.editor.hint').textContent).toBe('This rule is already in the set');
    expect(screen.getByRole('button', { name: 'Save' })).toHaveProperty('disabled', true);
  });

  it('removes a rule by its named button, and Escape closes the editor alone', () => {
    const view = show({ editor: editor() });
    fireEvent.click(screen.getByRole('button', { name: 'Remove rule: *.corp.example' }));
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(view.actions).toEqual([
      { type: 'splitTunnel.ruleRemoved', kind: 'domain_suffix', value: 'corp.example' },
      { type: 'splitTunnel.editorClosed' },
    ]);
  });

  it.each([
    [
      'a file that is not a program says so and adds nothing',
      async () => ({ chosen: true, name: 'notes.txt', program: false }),
      'This file is not a program',
      [],
    ],
    ['a dialog that fails says so', async () => Promise.reject(new Error('no dialog')), 'The file could not be chosen', []],
    ['a dialog closed unchosen says nothing', async () => ({ chosen: false, name: '', program: false }), null, []],
    ['a program becomes a rule', async () => ({ chosen: true, name: 'app.exe', program: true }), null, ['app.exe']],
  ] as const)('the file way: %s', async (_name, pickProgram, notice, added) => {
    const view = renderLive(<SplitTunnelScreen onBack={() => {}} />, {
      initial: state({ editor: editor() }),
      host: { pickProgram: pickProgram as never },
    });
    fireEvent.click(screen.getByRole('radio', { name: 'Program' }));
    await act(async () => fireEvent.click(screen.getByTestId('splitTunnel.editor.fromFile')));
    await act(settle);
    expect(view.log).toContain('pickProgram');
    if (notice === null) expect(screen.queryByTestId('splitTunnel.pickNotice')).toBeNull();
    else expect(screen.getByTestId('splitTunnel.pickNotice').textContent).toContain(notice);
    const rules = view.store.getState().splitTunnel.editor!.matchers;
    expect(rules.filter((rule) => rule.kind === 'app').map((rule) => rule.value)).toEqual(added);
    view.store.dispose();
  });

  const IMAGE = 'data:image/png;base64,AAAA';
  const withIcons = (names: readonly string[]) =>
    config({ id: 'w', source: 'local', name: 'Work', matchers: names.map((value) => ({ kind: 'app', value })) }).matchers;
  const running = (names: readonly string[]) => names.map((name) => ({ name, title: null, instances: 1 }));
  it.each([
    ['the rules of the set, their paths remembered', { editor: editor({ matchers: withIcons([' Code.exe', 'evil.exe']) }) }, true],
    [
      'the running programs, not remembered',
      { editor: editor(), appPicker: { loading: false, filter: '', apps: running(['Code.exe', 'evil.exe']), error: null } },
      false,
    ],
  ] as const)('shows the icons the host finds for %s; only images count', async (_name, split, remember) => {
    const appIcons = vi.fn(async (names: string[], _remember: boolean) =>
      names.map((name) => ({ name, dataUrl: name === 'evil.exe' ? 'javascript:alert(1)' : IMAGE })),
    );
    const view = renderLive(<SplitTunnelScreen onBack={() => {}} />, { initial: state(split), host: { appIcons } });
    await act(settle);
    // One ask: the answer changes the icons, and the views asking again find every name fresh.
    expect(appIcons.mock.calls).toEqual([[['code.exe', 'evil.exe'], remember]]);
    expect([...document.querySelectorAll('img')].map((image) => image.getAttribute('src'))).toEqual([IMAGE]);
    expect(view.store.getState().splitTunnel.icons).toEqual({ 'code.exe': IMAGE });
    view.store.dispose();
  });

  it('a cloud set opens read-only over the main screen, never in the editor', () => {
    show({ editor: editor({ configId: 'b', name: 'Banks' }) });
    expect(screen.queryByTestId('splitTunnel.editor')).toBeNull();
    expect(screen.getByRole('dialog', { name: 'Banks' })).toBeTruthy();
    expect(screen.getByText('Some rules of this set are for other platforms and do not apply on this computer.')).toBeTruthy();
  });
});

describe('the import', () => {
  const draft = (patch: Partial<ImportDraft> = {}): ImportDraft => ({
    text: '',
    checking: false,
    storing: false,
    preview: null,
    refused: null,
    error: null,
    ...patch,
  });
  const preview = {
    accepted: true,
    refused: null,
    payload: 'P',
    name: 'Shared',
    description: 'From a friend',
    matcherCount: 5,
    appRuleCount: 1,
    matchers: [work.matchers[0]!],
    truncated: true,
  };

  it('pasting over an empty field checks the pasted link at once; pasting into text inserts it', () => {
    const view = show({ import: draft() });
    const field = screen.getByTestId('splitTunnel.import.text');
    fireEvent.paste(field, { clipboardData: { getData: () => '  ortavo://split-set/1/abc \n' } });
    expect(view.actions).toEqual([{ type: 'splitTunnel.importOpened', text: 'ortavo://split-set/1/abc' }]);
    cleanup();
    const typed = show({ import: draft({ text: 'some text' }) });
    const other = screen.getByTestId('splitTunnel.import.text') as HTMLTextAreaElement;
    other.setSelectionRange(4, 4);
    fireEvent.paste(other, { clipboardData: { getData: () => 'link' } });
    expect(typed.actions).toEqual([]);
  });

  it('confirms only with a preview, which shows its name, rules and the ones left out', () => {
    const before = show({ import: draft({ text: 'x' }) });
    expect(screen.getByRole('button', { name: 'Add set' })).toHaveProperty('disabled', true);
    fireEvent.click(screen.getByRole('button', { name: 'Check' }));
    expect(before.actions).toEqual([{ type: 'splitTunnel.importOpened', text: 'x' }]);
    cleanup();
    const view = show({ import: draft({ text: 'x', preview }) });
    expect(screen.getByTestId('splitTunnel.import.name').textContent).toBe('Shared');
    expect(screen.getByText('+4')).toBeTruthy();
    expect(screen.getByText('Program rules apply only on computers where the same programs are installed.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Add set' }));
    expect(view.actions).toEqual([{ type: 'splitTunnel.importConfirmed' }]);
  });

  it.each([
    ['too_large', 'This set is too large to import.'],
    ['envelope_payload_too_large', 'This set is too large to import.'],
    ['matcher_kind_unknown', 'This set was made by a newer version of Ortavo. Update the app to import it.'],
    ['anything_else', 'This link is damaged or incomplete.'],
  ])('a refusal %s reads its text', (refused, text) => {
    show({ import: draft({ text: 'x', refused }) });
    expect(screen.getByText(text)).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Add set' })).toHaveProperty('disabled', true);
  });
});

describe('the traffic path', () => {
  // What the picture draws: each tile's state, each path's style with its packet count.
  const picture = () => {
    const drawn = document.querySelector('[data-testid="splitTunnel.path"] .route-picture');
    if (!drawn) return null;
    return {
      hidden: drawn.getAttribute('aria-hidden'),
      tiles: [...drawn.querySelectorAll('.route-picture__tile')].map((tile) => tile.getAttribute('data-state')),
      paths: [...drawn.querySelectorAll('.route-picture__path')].map(
        (path) => `${path.getAttribute('data-style')}:${path.querySelectorAll('.route-picture__packet').length}`,
      ),
    };
  };
  const rows = () =>
    [...document.querySelectorAll('.ov-split-path__rows > div')].map(
      (row) => `${row.querySelector('dd')?.textContent}${row.hasAttribute('data-inactive') ? ' (inactive)' : ''}`,
    );

  it.each([
    [
      'off',
      'Everything through the VPN',
      ['active', 'tunnel', 'inactive'],
      ['tunnel:4', 'inactive:0'],
      ['All traffic', 'Nothing (inactive)'],
    ],
    [
      'only_listed',
      'Only the listed',
      ['active', 'tunnel', 'idle'],
      ['tunnel:2', 'direct:4'],
      ['Listed sites and programs', 'Everything else'],
    ],
    ['bypass', 'Bypass the VPN', ['active', 'tunnel', 'idle'], ['tunnel:4', 'direct:2'], ['Everything else', 'Listed sites and programs']],
  ] as const)(
    'in the mode %s the picture and the rows follow the engine’s effective mode',
    (effectiveMode, heading, tiles, paths, lines) => {
      show({ mode: 'off', effectiveMode });
      expect(screen.getByTestId('splitTunnel.path').querySelector('h2')?.textContent).toBe(heading);
      expect(picture()).toEqual({ hidden: 'true', tiles, paths });
      expect(rows()).toEqual(lines);
    },
  );

  it('draws no packets under reduced motion', () => {
    document.documentElement.setAttribute('data-motion', 'reduced');
    try {
      show({ effectiveMode: 'bypass' });
      expect(picture()?.paths).toEqual(['tunnel:0', 'direct:0']);
    } finally {
      document.documentElement.removeAttribute('data-motion');
    }
  });

  it.each([
    [
      'a proxy connection mode',
      { settings: { connectionMode: { ...initialSettings.connectionMode, status: { mode: 'system_proxy' } } } },
      'Split tunnelling works only in the VPN connection mode',
    ],
    ['a service link that is down', { connection: { link: 'disconnected' } }, 'The way of traffic is not known right now'],
  ])('with %s there is no picture and no rows', (_name, patch, heading) => {
    renderScreen(<SplitTunnelScreen onBack={() => {}} />, {
      state: stateWith({
        connection: { link: 'ready' },
        splitTunnel: { phase: { kind: 'content' }, engineSupported: true, configs: [work], effectiveMode: 'bypass' },
        ...patch,
      }),
    });
    expect(screen.getByTestId('splitTunnel.path').querySelector('h2')?.textContent).toBe(heading);
    expect([picture(), rows()]).toEqual([null, []]);
  });
});

describe('the mode and lists', () => {
  it('the modes are a radio group that sends the choice and is held while a change is open', () => {
    const view = show();
    fireEvent.click(screen.getByRole('radio', { name: /Bypass the VPN/ }));
    expect(view.actions).toEqual([{ type: 'splitTunnel.modeRequested', mode: 'bypass' }]);
    cleanup();
    show({ modeRequest: { restore: 'off', token: 1 }, mode: 'bypass' });
    expect(screen.getByRole('radio', { name: /Bypass the VPN/ })).toHaveProperty('disabled', true);
  });

  it('a withdrawn set that is on can be switched off, one that is off cannot be switched on', () => {
    const on = config({ id: 'old-on', source: 'cloud', name: 'Old on', enabled: true, withdrawn: true });
    const off = config({ id: 'old-off', source: 'cloud', name: 'Old off', withdrawn: true });
    const view = show({ configs: [on, off] });
    fireEvent.click(screen.getByRole('radio', { name: 'Sets' }));
    fireEvent.click(screen.getByRole('radio', { name: 'Ready-made' }));
    expect(screen.getByRole('switch', { name: 'Old off' })).toHaveProperty('disabled', true);
    fireEvent.click(screen.getByRole('switch', { name: 'Old on' }));
    expect(view.actions).toEqual([{ type: 'splitTunnel.configToggled', configId: 'old-on' }]);
  });

  it('with a limit of 2 local sets and two assigned, another local set cannot be switched on and the notice names 2', () => {
    const third = config({ id: 'x', source: 'local', name: 'Third' });
    show({
      configs: [work, config({ id: 'y', source: 'local', name: 'Second' }), third],
      limits: { ...state().splitTunnel.limits, maximumEnabledLocalConfigs: 2 },
      assignments: [{ mode: 'bypass', cloud: [], local: ['w', 'y'] }],
      modeSets: { mode: 'bypass', saving: false, error: null },
    });
    expect(screen.getByRole('switch', { name: 'Used in this mode: Third' })).toHaveProperty('disabled', true);
    expect(screen.getByRole('switch', { name: 'Used in this mode: Work' })).toHaveProperty('disabled', false);
    expect(screen.getByText('At most 2 sets of this kind can be used in one mode.')).toBeTruthy();
  });
});

describe('a saved scan', () => {
  const scan = { id: 's1', name: 'Evening', savedAt: '2026-12-17T19:42:00Z', startedAt: '', windowSeconds: 60, zoneCount: 2, dropped: 0 };
  const zone = (name: string) => ({
    zone: name,
    names: [`www.${name}`],
    count: 3,
    tunneled: true,
    covered: false,
    exactOnly: false,
    broader: null,
  });
  const saved = (zones: ReturnType<typeof zone>[], open = true) => ({
    pendingScanId: null,
    loading: false,
    scans: [scan],
    open: open ? { scan, zones, selected: [] } : null,
    failure: null,
  });

  it('a dismissed zone hands the focus to the zone now in its place, and closing returns it to the scan’s row', async () => {
    const view = show({ savedScans: saved([zone('a.example'), zone('b.example')]) });
    fireEvent.click(screen.getByRole('radio', { name: 'Scan' }));
    fireEvent.click(screen.getByTestId('splitTunnel.savedScan.dismiss.a.example'));
    expect(view.actions.at(-1)).toEqual({ type: 'splitTunnel.zoneDismissRequested', scanId: 's1', zone: 'a.example' });
    const base = state({ savedScans: saved([zone('a.example'), zone('b.example')]) });
    view.setState({ ...base, splitTunnel: { ...base.splitTunnel, savedScans: saved([zone('b.example')]) } });
    expect(document.activeElement).toBe(screen.getByTestId('splitTunnel.zone.b.example'));
    view.setState({ ...base, splitTunnel: { ...base.splitTunnel, savedScans: saved([], false) } });
    expect(document.activeElement).toBe(screen.getByTestId('splitTunnel.saved.s1'));
  });

  it('while a scan is being opened its row cannot be pressed again, and the others still open', () => {
    const other = { ...scan, id: 's2', name: 'Morning' };
    const view = show({ savedScans: { ...saved([], false), scans: [scan, other], pendingScanId: 's1' } });
    fireEvent.click(screen.getByRole('radio', { name: 'Scan' }));
    expect(screen.getByTestId('splitTunnel.saved.s1')).toHaveProperty('disabled', true);
    fireEvent.click(screen.getByTestId('splitTunnel.saved.s2'));
    expect(view.actions.at(-1)).toEqual({ type: 'splitTunnel.savedScanOpened', scanId: 's2' });
  });

  it('while the open scan is being written its zones and buttons wait', () => {
    const view = show({ savedScans: { ...saved([zone('a.example')]), pendingScanId: 's1' } });
    fireEvent.click(screen.getByRole('radio', { name: 'Scan' }));
    const before = view.actions.length;
    for (const id of ['splitTunnel.zone.a.example', 'splitTunnel.savedScan.dismiss.a.example', 'splitTunnel.savedScan.delete']) {
      expect(screen.getByTestId(id)).toHaveProperty('disabled', true);
      fireEvent.click(screen.getByTestId(id));
    }
    expect(view.actions.length).toBe(before);
  });
});

describe('the QR matrix', () => {
  const ones = (n: number) => '1'.repeat(n);
  it.each([
    ['size 21, 441 modules', 21, ones(441), true],
    ['size 25, 625 modules', 25, ones(625), true],
    ['size 177', 177, ones(177 * 177), true],
    ['size 24 is no symbol', 24, ones(576), false],
    ['size 181 is too large', 181, ones(181 * 181), false],
    ['a fractional size', 21.5, ones(441), false],
    ['a "2" among the modules', 25, `2${ones(624)}`, false],
    ['one module short', 25, ones(624), false],
    ['a size given as text', '25', ones(625), false],
    ['no modules', 25, null, false],
  ])('%s: drawn %s', (_name, size, modules, drawn) => {
    const rows = qrRows(size, modules);
    expect(rows !== null).toBe(drawn);
    if (rows) expect(rows.length).toBe(size);
  });

  it('a share whose matrix is not a symbol shows the text in its place', () => {
    show({ share: { ...SHARE, qrSize: 24, qrModules: '0'.repeat(576) } });
    expect(screen.getByTestId('splitTunnel.share.qr').textContent).toBe(
      'This set is too large for a QR code. Share the link or the file instead.',
    );
  });
});

describe('the share dialog', () => {
  it('opens with the focus on itself, also once a loading share arrives, and Tab goes round its buttons', () => {
    const opener = document.createElement('button');
    document.body.append(opener);
    opener.focus();
    const view = show({ share: { ...SHARE, loading: true, link: '', qrSize: 0, qrModules: '' } });
    const dialog = screen.getByTestId('splitTunnel.share');
    expect(document.activeElement).toBe(dialog);
    view.setState(state({ share: SHARE }));
    expect(screen.getByTestId('splitTunnel.share.qr').querySelector('svg')).not.toBeNull();
    expect(document.activeElement).toBe(dialog);
    fireEvent.keyDown(dialog, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(screen.getByTestId('splitTunnel.share.done'));
    fireEvent.keyDown(document.activeElement!, { key: 'Tab' });
    expect(document.activeElement).toBe(screen.getByTestId('splitTunnel.share.copy'));
    view.setState(state({ share: null }));
    expect(document.activeElement).toBe(opener);
    opener.remove();
  });
});
