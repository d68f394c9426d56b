import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import '../../../test/feature-texts';
import { HostError } from '../../host/host-error';
import { createI18n } from '../../i18n/text-set';
import { renderLive } from '../../../test/live-screen';
import { renderScreen } from '../../../test/screen-harness';
import { deferred, settle, stateWith } from '../../../test/store-harness';
import { importReport, proxyRecord, type Proxy } from '../../store/records/proxy';
import { EMPTY_IMPORT } from '../../store/slices/proxy-import';
import type { TunnelPhase } from '../../store/records/tunnel';
import type { ProxyCheck } from '../../store/slices/proxies';
import type { AppState } from '../../store/state';
import { endpointText, matchesSearch } from './proxy-view';
import { ProxyImportScreen } from './ProxyImportScreen';
import { ProxyJournalScreen } from './ProxyJournalScreen';
import { ProxyScreen } from './ProxyScreen';

afterEach(cleanup);

const noop = () => {};
const engineProxy = (id: string, patch: Record<string, unknown> = {}) => ({
  id,
  displayName: id,
  host: `${id}.example`,
  doors: [{ door: 'socks5', port: 1080 }],
  preferredDoor: 'socks5',
  hasCredentials: false,
  rotationAvailable: false,
  expiry: { state: 'valid', expiresAt: '2027-01-01T00:00:00Z' },
  createdAt: null,
  source: 'text',
  countryCode: null,
  pinnedToHome: false,
  ...patch,
});
const proxy = (id: string, patch: Record<string, unknown> = {}) => proxyRecord(engineProxy(id, patch)) as Proxy;

function selected(p: Proxy, patch: Partial<AppState['proxies']> = {}): AppState {
  return stateWith({
    connection: { link: 'ready' },
    proxies: {
      phase: { kind: 'content' },
      proxies: [p],
      selectedId: p.id,
      detail: { proxy: p, host: p.host, username: null, rotationUrl: null },
      ...patch,
    },
  });
}

describe('proxy view helpers', () => {
  it('a search for "connect" finds every proxy with an HTTP or HTTPS door', () => {
    const found = [
      proxy('s', {}),
      proxy('h', { doors: [{ door: 'http', port: 80 }] }),
      proxy('t', { doors: [{ door: 'https', port: 443 }] }),
    ]
      .filter((p) => matchesSearch(p, ' CONNECT ', 'en'))
      .map((p) => p.id);
    expect(found).toEqual(['h', 't']);
    expect(matchesSearch(proxy('München', { displayName: 'München' }), 'munchen', 'de')).toBe(true);
  });

  it.each([
    ['an IPv6 host in brackets', { host: '2001:db8::1' }, '[2001:db8::1]:1080'],
    ['a bracketed host as it is', { host: '[2001:db8::1]' }, '[2001:db8::1]:1080'],
    ['no preferred door, no endpoint', { preferredDoor: null }, null],
  ])('endpoint: %s', (_name, patch, text) => {
    expect(endpointText(proxy('p', patch))).toBe(text);
  });
});

describe('the proxies route by keyboard', () => {
  it('opening a proxy puts the focus on the way back, and going back on its row again', () => {
    const list = stateWith({ connection: { link: 'ready' }, proxies: { phase: { kind: 'content' }, proxies: [proxy('a'), proxy('b')] } });
    const view = renderScreen(<ProxyScreen onBack={noop} openRoute={noop} />, { state: list });
    screen.getByTestId('proxy.row.b').focus();
    view.setState(selected(proxy('b')));
    expect(document.activeElement).toBe(screen.getByTestId('settings.proxyProfile.back'));
    view.setState(list);
    expect(document.activeElement).toBe(screen.getByTestId('proxy.row.b'));
  });

  it('leaves the focus alone where it still stands on something', () => {
    const list = stateWith({ proxies: { phase: { kind: 'content' }, proxies: [proxy('a')] } });
    const elsewhere = document.body.appendChild(document.createElement('button'));
    try {
      const view = renderScreen(<ProxyScreen onBack={noop} openRoute={noop} />, { state: list });
      elsewhere.focus();
      view.setState(selected(proxy('a')));
      expect(document.activeElement).toBe(elsewhere);
    } finally {
      elsewhere.remove();
    }
  });
});

describe('the proxy profile', () => {
  it('an expired proxy that is off cannot be connected; one that is on can still be disconnected', () => {
    const expired = proxy('p', { expiry: { state: 'expired' } });
    const off = renderScreen(<ProxyScreen onBack={noop} openRoute={noop} />, { state: selected(expired) });
    expect((screen.getByTestId('proxy.connect') as HTMLButtonElement).disabled).toBe(true);
    off.unmount();
    const on = stateWith({ ...selected(expired), connection: { link: 'ready', reported: 'connected', locationId: 'proxy:p' } });
    const view = renderScreen(<ProxyScreen onBack={noop} openRoute={noop} />, {
      state: { ...selected(expired), connection: on.connection },
    });
    fireEvent.click(screen.getByTestId('proxy.connect'));
    expect(view.types()).toEqual(['connection.disconnectRequested']);
  });

  it('shows the rotation address without its key', () => {
    const p = proxy('p', { rotationAvailable: true });
    renderScreen(<ProxyScreen onBack={noop} openRoute={noop} />, {
      state: selected(p, {
        detail: { proxy: p, host: p.host, username: 'bob', rotationUrl: 'https://user:pw@rot.example/api/k3y-s3cret?key=abc#frag' },
      }),
    });
    fireEvent.click(screen.getByTestId('proxy.access.toggle'));
    const shown = screen.getByTestId('proxy.rotationUrl').textContent ?? '';
    expect(shown).toContain('https://rot.example/');
    for (const secret of ['k3y-s3cret', 'abc', 'pw', 'frag']) expect(shown).not.toContain(secret);
  });

  it.each([
    ['both', 'bob', 'hunter2', { proxyId: 'p', username: 'bob', password: 'hunter2' }],
    ['an empty password sends the user name only', 'bob', '', { proxyId: 'p', username: 'bob' }],
    ['both empty send the proxy id alone', '', '', { proxyId: 'p' }],
  ])('credentials: %s, through the secret-bearing command once, the field cleared', async (_name, username, password, request) => {
    const sent: unknown[] = [];
    const view = renderLive(<ProxyScreen onBack={noop} openRoute={noop} />, {
      initial: selected(proxy('p')),
      engine: {
        'proxy.get': { proxyDetail: { proxy: engineProxy('p', { hasCredentials: true }), host: 'p.example', username } },
        'proxy.rotations': { proxyRuns: [] },
      },
      host: {
        proxyCredentials: async (req) => {
          sent.push(req);
          return { proxy: engineProxy('p') };
        },
      },
    });
    fireEvent.click(screen.getByTestId('proxy.access.toggle'));
    fireEvent.click(screen.getByTestId('proxy.replaceCredentials'));
    fireEvent.change(screen.getByTestId('proxy.credentials.username'), { target: { value: username } });
    const secret = screen.getByTestId('proxy.credentials.password') as HTMLInputElement;
    fireEvent.input(secret, { target: { value: password } });
    fireEvent.click(screen.getByTestId('proxy.credentials.save'));
    expect(secret.value).toBe('');
    await act(settle);
    expect(sent).toEqual([request]);
    expect(view.ops()).not.toContain('proxy.credentials');
    if (password !== '') expect(JSON.stringify(view.actions)).not.toContain(password);
    expect(screen.queryByTestId('proxy.credentials')).toBeNull();
    expect(view.ops()).toContain('proxy.get');
  });

  it('a refused save keeps the form with its error and the password gone', async () => {
    const answer = deferred<never>();
    renderLive(<ProxyScreen onBack={noop} openRoute={noop} />, {
      initial: selected(proxy('p')),
      host: { proxyCredentials: () => answer.promise },
    });
    fireEvent.click(screen.getByTestId('proxy.access.toggle'));
    fireEvent.click(screen.getByTestId('proxy.replaceCredentials'));
    const secret = screen.getByTestId('proxy.credentials.password') as HTMLInputElement;
    fireEvent.input(secret, { target: { value: 'hunter2' } });
    fireEvent.click(screen.getByTestId('proxy.credentials.save'));
    expect((screen.getByTestId('proxy.credentials.save') as HTMLButtonElement).disabled).toBe(true);
    answer.reject(new HostError('E_BUSY', 'busy', 'proxy.credentials'));
    await act(settle);
    expect(screen.getByTestId('proxy.credentials')).toBeTruthy();
    expect(secret.value).toBe('');
    expect(screen.getByTestId('proxy.credentials').textContent).toContain(createI18n('en').t('common.error.busy'));
  });

  it('the share document carries its warning and is copied with the ephemeral clipboard', async () => {
    const view = renderLive(<ProxyScreen onBack={noop} openRoute={noop} />, {
      initial: selected(proxy('p')),
      engine: { 'proxy.document': { proxyDocument: { text: 'socks5://p.example:1080', fileName: 'p.txt' } } },
      host: { clipboardEphemeral: async () => {} },
    });
    fireEvent.click(screen.getByTestId('proxy.settings.toggle'));
    fireEvent.click(screen.getByTestId('proxy.share'));
    await act(settle);
    const card = screen.getByTestId('proxy.shareCard');
    expect(card.textContent).toContain('Anyone with this text can use the proxy');
    fireEvent.click(within(card).getByTestId('proxy.share.copy'));
    await act(settle);
    expect(view.log).toContain('clipboardEphemeral ["socks5://p.example:1080"]');
  });

  it('the copy button says the text was copied, until the copy turns out to have failed', async () => {
    const en = createI18n('en');
    const document = { proxyId: 'p', text: 'socks5://p.example:1080', fileName: 'p.txt', copyFailure: null };
    const state = selected(proxy('p'), { document });
    const view = renderScreen(<ProxyScreen onBack={noop} openRoute={noop} />, { state });
    fireEvent.click(screen.getByTestId('proxy.settings.toggle'));
    await act(async () => fireEvent.click(screen.getByTestId('proxy.share.copy')));
    expect(view.actions).toContainEqual({ type: 'proxy.documentCopied', text: document.text });
    expect(screen.getByTestId('proxy.share.copy').textContent).toBe(en.t('handoff.text.copied'));
    view.setState(selected(proxy('p'), { document: { ...document, copyFailure: { messageKey: 'common.error.generic' } as never } }));
    expect(screen.getByTestId('proxy.share.copy').textContent).toBe(en.t('handoff.text.copy'));
    expect(screen.getByTestId('proxy.share.copyFailure').textContent).toContain(en.t('handoff.text.copyFailed'));
  });

  it('removing asks first; Cancel holds the focus', () => {
    const view = renderScreen(<ProxyScreen onBack={noop} openRoute={noop} />, { state: selected(proxy('p'), { pendingForgetId: 'p' }) });
    expect(document.activeElement).toBe(screen.getByTestId('proxy.removeConfirm.cancel'));
    fireEvent.click(screen.getByTestId('proxy.removeConfirm.confirm'));
    expect(view.actions).toEqual([{ type: 'proxy.forgetConfirmed', proxyId: 'p' }]);
  });
});

describe('the route picture', () => {
  const en = (key: string) => createI18n('en').t(key);
  const running: ProxyCheck = { proxyId: 'p', running: true, kind: null, address: '', elapsedMs: 0, reason: '', failure: null };
  const done = (patch: Partial<ProxyCheck>): ProxyCheck => ({ ...running, running: false, ...patch });
  const through = (reported: TunnelPhase) => ({ link: 'ready' as const, reported, locationId: 'proxy:p' });
  const legs = (root: HTMLElement) =>
    [...root.querySelectorAll('[data-picture="health"] .route-picture__path')]
      .map((path) => path.getAttribute('data-style'))
      .filter((style) => style !== 'carrier');
  const tiles = (root: HTMLElement) =>
    [...root.querySelectorAll('[data-picture="health"] .route-picture__tile')].map((tile) => tile.getAttribute('data-state'));

  it.each([
    ['an idle proxy', {}, null, ['idle', 'idle'], null],
    ['a proxy in use', { connection: through('connected') }, null, ['pass', 'pass'], null],
    ['a proxy being connected', { connection: through('connecting') }, null, ['running', 'running'], null],
    ['a check under way', {}, running, ['running', 'running'], en('proxy.detail.checkRunning')],
    ['a check that saw an address', {}, done({ kind: 'measured', address: '203.0.113.7', elapsedMs: 84 }), ['pass', 'pass'], '203.0.113.7'],
    ['a check that saw no address', {}, done({ kind: 'measured' }), ['fail', 'idle'], en('proxy.detail.checkFailed')],
    [
      'a check refused by the engine',
      { connection: through('connected') },
      done({ failure: { messageKey: 'common.error.busy', safeCode: null, retryable: true } }),
      ['fail', 'idle'],
      en('common.error.busy'),
    ],
  ] as const)('%s', (_name, patch, check, drawn, said) => {
    const p = proxy('p');
    const state = selected(p, { check });
    const view = renderScreen(<ProxyScreen onBack={noop} openRoute={noop} />, {
      state: 'connection' in patch ? { ...state, connection: stateWith({ connection: patch.connection }).connection } : state,
    });
    const route = screen.getByTestId('proxy.route');
    expect(route.querySelector('figcaption')?.textContent).toBe(createI18n('en').t('proxyUi.route'));
    expect(legs(view.container)).toEqual(drawn);
    // The proxy's tile carries the first leg's state and names the door in use.
    expect(tiles(view.container).slice(1)).toEqual(drawn);
    expect(route.textContent).toContain('SOCKS5 · 1080');
    if (said) expect(screen.getByTestId('proxy.checkResult').textContent).toContain(said);
  });

  it('before the first proxy, the road passes a proxy still to come', () => {
    const opened: string[] = [];
    const view = renderScreen(<ProxyScreen onBack={noop} openRoute={(route) => opened.push(route)} />, {
      state: stateWith({ proxies: { phase: { kind: 'empty', reason: 'none' }, proxies: [] } }),
    });
    const card = screen.getByTestId('proxy.firstUse');
    const chain = card.querySelector('[data-picture="chain"]')!;
    expect(chain.getAttribute('aria-hidden')).toBe('true');
    expect([...chain.querySelectorAll('.route-picture__tile')].map((tile) => tile.getAttribute('data-state'))).toEqual([
      'active',
      'inactive',
      'active',
    ]);
    expect(chain.textContent).toBe(createI18n('en').t('proxyUi.node'));
    fireEvent.click(within(card).getByRole('button', { name: createI18n('en').t('proxyUi.add') }));
    expect(opened).toEqual(['proxyImport']);
    expect(view.actions).toEqual([]);
  });
});

describe('the import route', () => {
  it('pasted text is previewed, an ambiguous line asks once, and the answer applies to every line', async () => {
    const previews: unknown[] = [];
    let backs = 0;
    const view = renderLive(<ProxyImportScreen onBack={() => backs++} />, {
      initial: stateWith({ connection: { link: 'ready' }, shell: { activeTab: 'settings', settingsRoute: 'proxyImport' } }),
      engine: {
        'proxy.import': (params) => {
          previews.push(params);
          return params?.door
            ? {
                report: {
                  candidates: [
                    { host: 'a', name: 'a', doors: [{ door: 'http', port: 1 }] },
                    { host: 'b', name: 'b', doors: [{ door: 'http', port: 2 }] },
                  ],
                },
              }
            : { report: { question: { kind: 'entry_kind', sample: 'a:1' } } };
        },
        'proxy.importSelected': { report: {}, filed: [engineProxy('a'), engineProxy('b')] },
      },
    });
    fireEvent.click(screen.getByTestId('proxy.import.pasteSource'));
    fireEvent.change(screen.getByTestId('proxy.import.paste.text'), { target: { value: 'a:1\nb:2' } });
    fireEvent.click(screen.getByTestId('proxy.import.paste.confirm'));
    await act(settle);
    expect(screen.getByTestId('proxy.import.question').textContent).toContain('a:1');
    fireEvent.click(screen.getByTestId('proxy.import.answer.http'));
    await act(settle);
    expect(previews).toEqual([
      { text: 'a:1\nb:2', source: 'text', commit: false },
      { text: 'a:1\nb:2', door: 'http', source: 'text', commit: false },
    ]);
    expect(screen.getByTestId('proxy.import.save').textContent).toBe('Save 2 proxies');
    fireEvent.click(screen.getByTestId('proxy.import.save'));
    await act(settle);
    expect(view.calls.find((call) => call.op === 'proxy.importSelected')).toMatchObject({
      params: { door: 'http', picks: [0, 1], names: ['', ''] },
    });
    expect(view.ops()).toContain('locations.list');
    expect(view.store.getState().proxies.proxies.map((p) => p.id)).toEqual(['a', 'b']);
    expect(backs).toBe(1);
  });
});

describe('the import outcome', () => {
  it.each([
    [
      'every line already stored',
      { candidates: [{ host: 'p.example', name: 'p', doors: [{ door: 'socks5', port: 1080 }] }] },
      'Every proxy in it is already stored.',
    ],
    ['nothing recognised', { unparsed: [{ line: 1, reason: 'not_recognised', text: 'x' }] }, 'No proxy was recognised.'],
  ])('%s', (_name, report, text) => {
    renderScreen(<ProxyImportScreen onBack={noop} />, {
      state: stateWith({
        proxies: {
          phase: { kind: 'content' },
          proxies: [proxy('p')],
          import: {
            ...EMPTY_IMPORT,
            text: 'x',
            report: importReport(report),
            choices: importReport(report).candidates.map((c) => ({ held: true, selected: false, name: c.name })),
          },
        },
      }),
    });
    expect(screen.getByTestId('proxy.import.nothing').textContent).toBe(text);
    expect((screen.getByTestId('proxy.import.save') as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('the proxy journal', () => {
  const entry = (at: string, action: string, outcome: string, code: string | null = null, count: number | null = null) => ({
    at,
    action,
    outcome,
    proxyId: 'p',
    code,
    count,
  });

  it('stands in skeletons while the proxies load, and offers a retry when they could not be read', () => {
    const en = createI18n('en');
    const loading = renderScreen(<ProxyJournalScreen onBack={noop} />, { state: stateWith({ proxies: { phase: { kind: 'loading' } } }) });
    expect(screen.getByRole('status', { name: en.t('common.loading') })).toBeTruthy();
    loading.unmount();
    const failed = renderScreen(<ProxyJournalScreen onBack={noop} />, {
      state: stateWith({
        proxies: { phase: { kind: 'error', failure: { messageKey: 'common.error.busy', safeCode: null, retryable: true } } },
      }),
    });
    expect(screen.getByTestId('proxy.journal.error').textContent).toContain(en.t('common.error.busy'));
    fireEvent.click(screen.getByTestId('proxy.journal.retry'));
    expect(failed.actions).toEqual([{ type: 'proxy.refreshRequested' }]);
  });

  it('shows the newest first and copies only the failed rows when filtered to errors', () => {
    const view = renderScreen(<ProxyJournalScreen onBack={noop} />, {
      state: stateWith({
        proxies: {
          phase: { kind: 'content' },
          proxies: [proxy('p', { displayName: 'Office' })],
          journal: [
            entry('2026-12-18T10:00:00Z', 'import', 'succeeded', null, 2),
            entry('2026-12-18T11:00:00Z', 'rotate', 'failed', 'timed_out'),
            entry('2026-12-18T12:00:00Z', 'set_door', 'succeeded'),
          ],
        },
      }),
    });
    const rows = view.container.querySelectorAll('.ov-proxies__journal-row');
    expect([...rows].map((row) => row.querySelector('.ov-proxies__journal-action')?.textContent)).toEqual([
      'Protocol change',
      'Address change',
      'Import',
    ]);
    expect(rows[1]!.textContent).toContain('Office · The provider did not answer in time.');
    fireEvent.click(screen.getByRole('radio', { name: /Errors/ }));
    fireEvent.click(screen.getByTestId('proxy.journal.copy'));
    expect(view.actions).toEqual([{ type: 'settings.diagnosticsReportCopied', text: '2026-12-18T11:00:00Z rotate failed code=timed_out' }]);
  });
});
