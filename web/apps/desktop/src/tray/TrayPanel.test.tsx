import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { deferred } from '../../test/store-harness';
import { fakeInternals } from '../../test/fake-internals';
import { watchTextEdits } from '../../test/text-edits';
import { HostError } from '../host/host-error';
import type { TrayLocation, TrayModel, TrayPanelDetails } from '../store/records/tray';
import { createNativeTrayPanelPort, type TrayPanelPort } from './port';
import { TrayPanel } from './TrayPanel';

const labels = { loading: 'Загрузка…', unavailable: 'Недоступно', hide: 'Закрыть', open: 'Открыть Ortavo', quit: 'Выход' };

const details: TrayPanelDetails = {
  statusLabel: 'Not protected',
  detailLabel: 'VPN (all traffic)',
  locationLabel: 'Amsterdam, Netherlands',
  settingsLabel: 'Settings',
  locationsLabel: 'Locations',
  hideLabel: 'Close',
  unavailableLabel: 'The panel is unavailable',
  emptyFavoritesLabel: 'No favorites yet',
  locationId: 'ams',
  countryCode: 'NL',
  downloadSpeed: null,
  uploadSpeed: null,
  theme: 'light',
  reducedMotion: true,
};

const favorite = (id: string): TrayLocation => ({ id, label: `City ${id}`, countryCode: null, latencyLabel: null });

function trayModel(patch: Partial<TrayModel> = {}, panel: Partial<TrayPanelDetails> | null = {}): TrayModel {
  return {
    icon: 'disconnected',
    tooltip: 'Ortavo — Not protected',
    trafficLabel: 'Not protected',
    supportUnread: false,
    openLabel: 'Open Ortavo',
    connectLabel: 'Connect',
    disconnectLabel: 'Disconnect',
    favoritesLabel: 'Favorites',
    updateLabel: 'Install update',
    websiteLabel: 'Website',
    quitLabel: 'Quit',
    canConnect: true,
    canDisconnect: false,
    favorites: [],
    updateAvailable: false,
    canApplyUpdate: false,
    panel: panel === null ? null : { ...details, ...panel },
    ...patch,
  };
}

/** A port whose model answer and commands the test releases; it records every call. */
function fakePort(options: { model?: TrayModel | Error; command?: (name: string) => Promise<void> } = {}) {
  const calls: string[] = [];
  const answer = deferred<TrayModel>();
  let listener: ((model: TrayModel) => void) | null = null;
  const port: TrayPanelPort = {
    async subscribe(next) {
      calls.push('subscribe');
      listener = next;
      return () => calls.push('unsubscribe');
    },
    getModel() {
      calls.push('getModel');
      if (options.model instanceof Error) return Promise.reject(options.model);
      return options.model ? Promise.resolve(options.model) : answer.promise;
    },
    async command(name, locationId) {
      calls.push(locationId ? `command ${name} ${locationId}` : `command ${name}`);
      await options.command?.(name);
    },
    async hide() {
      calls.push('hide');
    },
    async resize(height) {
      calls.push(`resize ${height}`);
    },
  };
  return {
    port,
    calls,
    commands: () => calls.filter((call) => call.startsWith('command') || call === 'hide'),
    answer,
    fire: (model: TrayModel) => act(() => listener?.(model)),
    // As the host delivers it: outside React's test scope, so nothing flushes what the listener leaves for later.
    deliver: (model: TrayModel) => {
      const scoped = (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT;
      (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = false;
      try {
        listener?.(model);
      } finally {
        (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = scoped;
      }
    },
  };
}

async function shown(model: TrayModel, options: Parameters<typeof fakePort>[0] = {}) {
  const fake = fakePort({ model, ...options });
  render(<TrayPanel port={fake.port} labels={labels} />);
  await screen.findByText(model.panel?.statusLabel ?? labels.unavailable);
  return fake;
}

const button = (name: string | RegExp) => screen.getByRole('button', { name });
const status = () => screen.getByTestId('tray.status').textContent;

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  document.documentElement.removeAttribute('data-theme');
  document.documentElement.removeAttribute('data-motion');
});

describe('tray panel model', () => {
  it('shows loading, subscribes before it asks, and takes the answer', async () => {
    const fake = fakePort();
    render(<TrayPanel port={fake.port} labels={labels} />);
    expect(status()).toBe('Загрузка…');
    await act(async () => fake.answer.resolve(trayModel()));
    expect(status()).toBe('Not protected');
    expect(fake.calls.slice(0, 2)).toEqual(['subscribe', 'getModel']);
    expect(button('Open Ortavo')).toBeTruthy();
    expect(document.documentElement.getAttribute('data-tray-panel')).toBe('');
    expect(document.documentElement.getAttribute('data-theme')).toBe('light');
    expect(document.documentElement.getAttribute('data-motion')).toBe('reduced');
  });

  it('shows each new rate in a new text node rather than by editing the one shown', async () => {
    const fake = await shown(trayModel({ icon: 'protected' }, { downloadSpeed: '1.0 KB/s', uploadSpeed: '2.0 KB/s' }));
    const watch = watchTextEdits(screen.getByTestId('tray.panel'));
    await fake.fire(trayModel({ icon: 'protected' }, { downloadSpeed: '3.5 MB/s', uploadSpeed: '4.0 KB/s' }));
    expect(screen.getByTestId('tray.traffic').textContent).toBe(' 3.5 MB/s 4.0 KB/s');
    expect(watch.edits()).toBe(0);
    watch.stop();
  });

  it('shows new rates before the host’s call returns, and leaves the rest of the panel as it was', async () => {
    const connected = (download: string | null, upload: string | null, patch: Partial<TrayModel> = {}) =>
      trayModel({ icon: 'protected', canDisconnect: true, ...patch }, { downloadSpeed: download, uploadSpeed: upload });
    const fake = await shown(connected('1.0 KB/s', '2.0 KB/s'));
    const panel = screen.getByTestId('tray.panel');
    const changed = new Set<Node>();
    const observer = new MutationObserver((records) => records.forEach((record) => changed.add(record.target)));
    observer.observe(panel, { subtree: true, childList: true, characterData: true, attributes: true });

    // Only the rates, and what only the menu shows: the line changes at once, nothing else does.
    fake.deliver(connected('3.5 MB/s', '4.0 KB/s', { trafficLabel: 'Down 9 MB', tooltip: 'Ortavo — on' }));
    expect(screen.getByTestId('tray.traffic').textContent).toBe(' 3.5 MB/s 4.0 KB/s');
    observer.takeRecords().forEach((record) => changed.add(record.target));
    const traffic = screen.getByTestId('tray.traffic');
    expect([...changed].filter((node) => !traffic.contains(node))).toEqual([]);
    observer.disconnect();

    // Rates together with something else the panel shows: both, with every later model.
    await fake.fire(connected('5.0 KB/s', '6.0 KB/s', { icon: 'degraded' }));
    expect(panel.dataset.phase).toBe('degraded');
    expect(screen.getByTestId('tray.traffic').textContent).toBe(' 5.0 KB/s 6.0 KB/s');
    await fake.fire(connected('7.0 KB/s', null, { icon: 'degraded' }));
    expect(screen.getByTestId('tray.traffic').textContent).toBe(' 7.0 KB/s');
    await fake.fire(connected(null, null, { icon: 'degraded' }));
    expect(screen.queryByTestId('tray.traffic')).toBeNull();
    await fake.fire(connected(null, '8.0 KB/s', { icon: 'degraded' }));
    expect(screen.getByTestId('tray.traffic').textContent).toBe(' 8.0 KB/s');
    fake.deliver(connected(null, '9.0 KB/s', { icon: 'degraded' }));
    expect(screen.getByTestId('tray.traffic').textContent).toBe(' 9.0 KB/s');
  });

  it('writes the document’s look again only when the theme or the motion changes, not on every model', async () => {
    const fake = await shown(trayModel({ icon: 'protected' }, { downloadSpeed: '1.0 KB/s' }));
    const root = document.documentElement;
    const set = vi.spyOn(root, 'setAttribute');
    const remove = vi.spyOn(root, 'removeAttribute');
    await fake.fire(trayModel({ icon: 'protected' }, { downloadSpeed: '2.0 KB/s' }));
    expect(set.mock.calls.filter(([name]) => name === 'data-theme' || name === 'data-motion')).toEqual([]);
    expect(remove).not.toHaveBeenCalled();
    await fake.fire(trayModel({ icon: 'protected' }, { downloadSpeed: '3.0 KB/s', theme: 'dark', reducedMotion: false }));
    expect(set.mock.calls.filter(([name]) => name === 'data-theme')).toEqual([['data-theme', 'dark']]);
    expect(root.style.colorScheme).toBe('dark');
    expect(root.hasAttribute('data-motion')).toBe(false);
  });

  it('lets an event win over a later answer, and follows every event', async () => {
    const fake = fakePort();
    render(<TrayPanel port={fake.port} labels={labels} />);
    await act(async () => {});
    await fake.fire(trayModel({}, { statusLabel: 'From the event' }));
    await act(async () => fake.answer.resolve(trayModel({}, { statusLabel: 'From the answer' })));
    expect(status()).toBe('From the event');
    await fake.fire(trayModel({ icon: 'protected' }, { statusLabel: 'Protected' }));
    expect(status()).toBe('Protected');
    expect(screen.getByTestId('tray.panel').getAttribute('data-phase')).toBe('protected');
  });

  it('shows the unavailable label and the error line when the first load fails', async () => {
    const fake = fakePort({ model: new HostError('E_HOST_ABSENT', 'Tray panel host unavailable', 'x') });
    render(<TrayPanel port={fake.port} labels={labels} />);
    expect((await screen.findByRole('alert')).textContent).toBe('Недоступно');
    expect(status()).toBe('Недоступно');
    await fake.fire(trayModel());
    expect(screen.queryByRole('alert')).toBeNull();
    expect(status()).toBe('Not protected');
  });

  it('clears a failed load with the next model even when it shows what the panel started with', async () => {
    const fake = fakePort({ model: new HostError('E_HOST_ABSENT', 'Tray panel host unavailable', 'x') });
    render(<TrayPanel port={fake.port} labels={labels} initialModel={trayModel()} />);
    expect((await screen.findByRole('alert')).textContent).toBe('The panel is unavailable');
    await fake.fire(trayModel({ trafficLabel: 'Down 1 MB' }));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('ends its subscription when it goes away', async () => {
    const fake = await shown(trayModel());
    cleanup();
    expect(fake.calls).toContain('unsubscribe');
    expect(document.documentElement.hasAttribute('data-tray-panel')).toBe(false);
  });

  it.each([
    ['protected', 'shield.lefthalf.filled', 'active', true],
    ['working', 'shield', 'running', false],
    ['degraded', 'exclamationmark.triangle', 'unavailable', false],
    ['failed', 'exclamationmark.triangle.fill', 'fail', false],
    ['disconnected', 'shield', 'idle', false],
  ] as const)('shows the %s phase as its status scene: glyph, tile state and beacon', async (icon, glyph, state, lit) => {
    await shown(trayModel({ icon }));
    const scene = screen.getByTestId('tray.status').parentElement!.querySelector('.scene-aside [data-picture="beacon"]')!;
    const tile = scene.querySelector('.route-picture__tile')!;
    expect([tile.querySelector('[data-icon]')?.getAttribute('data-icon'), tile.getAttribute('data-state')]).toEqual([glyph, state]);
    expect(tile.querySelector('.route-picture__beacon') !== null).toBe(lit);
    expect(scene.getAttribute('aria-hidden')).toBe('true');
  });

  it('without a panel section shows only the status, the close button and the footer', async () => {
    await shown(trayModel({ icon: 'unreachable' }, null));
    expect(status()).toBe('Недоступно');
    expect(screen.queryByTestId('tray.location')).toBeNull();
    expect(screen.queryByTestId('tray.action')).toBeNull();
    expect(screen.queryByTestId('tray.settings')).toBeNull();
    expect(button('Закрыть')).toBeTruthy();
    expect(button('Quit')).toBeTruthy();
  });
});

describe('tray panel commands', () => {
  type Case = [name: string, model: TrayModel, steps: (string | RegExp)[], expected: string[]];
  const five = ['a', 'b', 'c', 'd', 'e'].map(favorite);
  const cases: Case[] = [
    ['settings', trayModel(), ['Settings'], ['command settings']],
    ['open', trayModel(), ['Open Ortavo'], ['command open']],
    ['quit', trayModel(), ['Quit'], ['command quit']],
    ['connect', trayModel(), ['Connect'], ['command connect']],
    ['disconnect', trayModel({ icon: 'protected', canConnect: false, canDisconnect: true }), ['Disconnect'], ['command disconnect']],
    ['update', trayModel({ updateAvailable: true, canApplyUpdate: true }), ['Install update'], ['command update']],
    ['the locations row', trayModel(), [/Amsterdam/, 'Locations'], ['command locations']],
    ['a favourite', trayModel({ favorites: five }), [/Amsterdam/, /City b/], ['command location b']],
    ['close', trayModel(), ['Close'], ['hide']],
  ];

  it.each(cases)('%s', async (_name, model, steps, expected) => {
    const fake = await shown(model);
    for (const step of steps) await act(async () => fireEvent.click(button(step)));
    expect(fake.commands()).toEqual(expected);
  });

  it('closes the favourites after a location is sent, and shows only the first three', async () => {
    await shown(trayModel({ favorites: ['a', 'b', 'c', 'd', 'e'].map(favorite) }));
    fireEvent.click(button(/Amsterdam/));
    const list = screen.getByTestId('tray.favorites');
    expect(
      within(list)
        .getAllByRole('button')
        .map((item) => item.textContent),
    ).toEqual(['City a', 'City b', 'City c', 'Locations']);
    await act(async () => fireEvent.click(button(/City a/)));
    expect(screen.queryByTestId('tray.favorites')).toBeNull();
  });

  it('shows the empty favourites text and still offers the locations row', async () => {
    await shown(trayModel());
    fireEvent.click(button(/Amsterdam/));
    expect(within(screen.getByTestId('tray.favorites')).getByText('No favorites yet')).toBeTruthy();
    expect(button('Locations')).toBeTruthy();
  });

  it('marks the current location and disables favourites while a connection is being made', async () => {
    await shown(trayModel({ icon: 'working', canConnect: false, canDisconnect: true, favorites: [favorite('ams'), favorite('b')] }));
    fireEvent.click(button(/Amsterdam/));
    expect(button(/City ams/).getAttribute('aria-pressed')).toBe('true');
    expect((button(/City b/) as HTMLButtonElement).disabled).toBe(true);
    expect((button('Disconnect') as HTMLButtonElement).disabled).toBe(false);
  });

  it('draws each location’s flag in its tile, an own server’s rack where it has no flag, and else leaves the tile empty', async () => {
    await shown(
      trayModel(
        {
          favorites: [
            { id: 'ber', label: 'Berlin', countryCode: 'de', latencyLabel: null },
            { id: 'selfhost:7', label: 'Frankfurt box', countryCode: null, latencyLabel: null },
            { id: 'zz', label: 'Nowhere', countryCode: 'ZZ', latencyLabel: null },
          ],
        },
        { locationId: 'selfhost:7', countryCode: null, locationLabel: 'Frankfurt box' },
      ),
    );
    const mark = (testId: string) => {
      const drawn = screen.getByTestId(testId).querySelector('.scene-tile')!.firstElementChild;
      return drawn?.getAttribute('data-country') ?? drawn?.getAttribute('data-icon') ?? null;
    };
    expect(mark('tray.location')).toBe('server.rack');
    fireEvent.click(button(/Frankfurt box/));
    expect(['ber', 'selfhost:7', 'zz'].map((id) => mark(`tray.favorite.${id}`))).toEqual(['DE', 'server.rack', null]);
  });

  it('draws every glyph it names, with the favourites open and an update offered', async () => {
    await shown(trayModel({ favorites: [favorite('ams')], updateAvailable: true, canApplyUpdate: true }));
    fireEvent.click(button(/Amsterdam/));
    expect(screen.getByTestId('tray.favorites')).toBeTruthy();
    expect([...document.querySelectorAll('[data-icon-missing]')].map((icon) => icon.getAttribute('data-icon-missing'))).toEqual([]);
  });

  it('disables the update row that cannot be applied', async () => {
    await shown(trayModel({ updateAvailable: true, canApplyUpdate: false }));
    expect((button('Install update') as HTMLButtonElement).disabled).toBe(true);
  });

  it('sends one command while another is in flight, and is usable again after a failure', async () => {
    const held = deferred<void>();
    const fake = await shown(trayModel({ favorites: [favorite('a'), favorite('b')] }), { command: () => held.promise });
    fireEvent.click(button(/Amsterdam/));
    fireEvent.click(button(/City a/));
    fireEvent.click(button(/City b/));
    expect(screen.getByTestId('tray.panel').getAttribute('aria-busy')).toBe('true');
    expect((button('Quit') as HTMLButtonElement).disabled).toBe(true);
    await act(async () => held.reject(new Error('tray action is unavailable')));
    expect(fake.commands()).toEqual(['command location a']);
    expect(screen.getByRole('alert').textContent).toBe('The panel is unavailable');
    expect((button('Quit') as HTMLButtonElement).disabled).toBe(false);
  });

  it('hides on Escape whatever has the focus', async () => {
    const fake = await shown(trayModel());
    button('Connect').focus();
    const event = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
    act(() => void button('Connect').dispatchEvent(event));
    expect(event.defaultPrevented).toBe(true);
    fireEvent.keyDown(document.body, { key: 'Enter' });
    expect(fake.commands()).toEqual(['hide']);
  });
});

describe('tray panel height', () => {
  function layout(heights: { header: number; body: number; footer: number }) {
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      const height = this.classList.contains('tray-panel__header')
        ? heights.header
        : this.classList.contains('tray-panel__footer')
          ? heights.footer
          : 0;
      return { height, width: 0, top: 0, left: 0, right: 0, bottom: height, x: 0, y: 0, toJSON: () => ({}) } as DOMRect;
    });
    vi.spyOn(HTMLElement.prototype, 'scrollHeight', 'get').mockImplementation(function (this: HTMLElement) {
      return this.classList.contains('tray-panel__body') ? heights.body : 0;
    });
  }
  const resizes = (calls: string[]) => calls.filter((call) => call.startsWith('resize'));

  it('reports the content height rounded up, between 180 and 600, and only when it changes', async () => {
    const heights = { header: 48.2, body: 240, footer: 45 };
    layout(heights);
    const fake = fakePort();
    render(<TrayPanel port={fake.port} labels={labels} />);
    await act(async () => {});
    expect(resizes(fake.calls)).toEqual([]);
    await act(async () => fake.answer.resolve(trayModel()));
    expect(resizes(fake.calls)).toEqual(['resize 334']);
    await fake.fire(trayModel({}, { statusLabel: 'Same height' }));
    expect(resizes(fake.calls)).toEqual(['resize 334']);
    heights.body = 900;
    fireEvent.click(button(/Amsterdam/));
    heights.body = 20;
    await fake.fire(trayModel());
    expect(resizes(fake.calls)).toEqual(['resize 334', 'resize 600', 'resize 180']);
  });

  it('measures again when new rates alone change the content’s height', async () => {
    const heights = { header: 40, body: 240, footer: 40 };
    layout(heights);
    const rates = (download: string) => trayModel({ icon: 'protected' }, { downloadSpeed: download, uploadSpeed: '1 kB/s' });
    const fake = fakePort({ model: rates('1 kB/s') });
    render(<TrayPanel port={fake.port} labels={labels} />);
    await screen.findByTestId('tray.traffic');
    expect(resizes(fake.calls)).toEqual(['resize 320']);
    heights.body = 260;
    await fake.fire(rates('999.9 MB/s'));
    expect(resizes(fake.calls)).toEqual(['resize 320', 'resize 340']);
  });

  it('shows the error line when a report fails', async () => {
    const fake = fakePort({ model: trayModel() });
    fake.port.resize = () => Promise.reject(new Error('no window'));
    render(<TrayPanel port={fake.port} labels={labels} />);
    expect((await screen.findByRole('alert')).textContent).toBe('The panel is unavailable');
  });
});

describe('native tray panel port', () => {
  it('calls the four panel commands with their arguments', async () => {
    const fake = fakeInternals('tray-panel');
    fake.answerWith((command) => (command === 'tray_panel_get_model' ? trayModel() : null));
    const port = createNativeTrayPanelPort(fake.holder);
    expect(await port.getModel()).toEqual(trayModel());
    await port.command('connect');
    await port.command('location', 'ams');
    await port.command('location', '');
    await port.hide();
    for (const height of [100, 333.2, 900]) await port.resize(height);
    expect(fake.invocations.map(({ command, args }) => [command, args])).toEqual([
      ['tray_panel_get_model', undefined],
      ['tray_panel_command', { command: 'connect' }],
      ['tray_panel_command', { command: 'location', locationId: 'ams' }],
      ['tray_panel_command', { command: 'location' }],
      ['tray_panel_hide', undefined],
      ['tray_panel_resize', { height: 180 }],
      ['tray_panel_resize', { height: 334 }],
      ['tray_panel_resize', { height: 600 }],
    ]);
  });

  it('delivers the model events until the subscription ends', async () => {
    const fake = fakeInternals('tray-panel');
    const seen: unknown[] = [];
    const end = await createNativeTrayPanelPort(fake.holder).subscribe((model) => seen.push(model.icon));
    fake.emit('tray-panel-model', trayModel({ icon: 'failed' }));
    end();
    await Promise.resolve();
    fake.emit('tray-panel-model', trayModel());
    expect(seen).toEqual(['failed']);
    expect(fake.unlistened).toHaveLength(1);
  });

  it('fails every method without the host, and carries the shell refusal', async () => {
    const port = createNativeTrayPanelPort({});
    const absent = { code: 'E_HOST_ABSENT', message: 'Tray panel host unavailable' };
    await expect(port.getModel()).rejects.toMatchObject(absent);
    await expect(port.subscribe(() => {})).rejects.toMatchObject(absent);
    await expect(port.command('open')).rejects.toMatchObject(absent);
    await expect(port.hide()).rejects.toMatchObject(absent);
    await expect(port.resize(200)).rejects.toMatchObject(absent);
    const fake = fakeInternals('tray-panel');
    fake.rejectWith('tray action is unavailable');
    await expect(createNativeTrayPanelPort(fake.holder).command('update')).rejects.toMatchObject({
      code: 'E_HOST',
      message: 'tray action is unavailable',
    });
  });
});
