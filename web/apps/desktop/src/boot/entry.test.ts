import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeInternals } from '../../test/fake-internals';
import { catalogues, lookupText } from '../i18n';
import { start } from './entry';

const holder = globalThis as { __ORTAVO__?: unknown };

afterEach(() => {
  vi.restoreAllMocks();
  delete holder.__ORTAVO__;
  document.body.innerHTML = '';
});

describe('entry script', () => {
  it('stops without a root element', async () => {
    await expect(start(document)).rejects.toThrow('index.html не содержит #root');
  });

  it('gives the tray panel its fixed Russian labels and no store', async () => {
    const loads = vi.spyOn(catalogues, 'load');
    const fake = fakeInternals('tray-panel');
    holder.__ORTAVO__ = fake.internals;
    document.body.innerHTML = '<div id="root"></div>';
    await start(document);
    await vi.waitFor(() => expect(fake.invocations.map((invocation) => invocation.command)).toEqual(['tray_panel_get_model']));
    const text = (id: string) => document.querySelector(`[data-testid="${id}"]`)?.textContent;
    expect(text('tray.status')).toBe(lookupText('common.loading', 'ru'));
    expect([text('tray.open'), text('tray.quit')]).toEqual([lookupText('tray.open', 'ru'), lookupText('tray.quit', 'ru')]);
    expect(loads.mock.calls).toEqual([['ru']]);
  });

  it('boots the main window against the host', async () => {
    const fake = fakeInternals('main');
    holder.__ORTAVO__ = fake.internals;
    document.body.innerHTML = '<div id="root"></div>';
    const stop = await start(document);
    // The store's effects run beside the boot sequence; only the boot's own commands keep a fixed order.
    const effectCommands = new Set(['ipc_call', 'journal_write', 'settings_set', 'service_hello', 'tray_update', 'window.is_maximized']);
    const commands = fake.invocations.map((invocation) => invocation.command).filter((command) => !effectCommands.has(command));
    expect(commands.slice(0, 3)).toEqual(['app_version', 'settings_get', 'power_status']);
    expect(commands).toContain('subscribe_events');
    expect(commands.at(-1)).toBe('deep_link_take');
    expect(document.documentElement.getAttribute('data-modality')).toBe('pointer');

    // The window has no frame: its drag regions move it through the shell.
    const region = document.createElement('header');
    region.setAttribute('data-drag-region', 'true');
    document.body.append(region);
    region.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true, button: 0, detail: 1 }));
    region.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true, button: 0, detail: 2 }));
    expect(fake.invocations.map((invocation) => invocation.command).slice(-2)).toEqual([
      'window.start_dragging',
      'window.internal_toggle_maximize',
    ]);

    // The view must go before the test's document does, or its late renders find no window.
    stop?.();
  });

  it('shows the main window in English until the stored settings are read, loading no other language first', async () => {
    const loads = vi.spyOn(catalogues, 'load');
    vi.spyOn(navigator, 'language', 'get').mockReturnValue('de-DE');
    const fake = fakeInternals('main');
    fake.answerWith((command) => (command === 'settings_get' ? { locale: null } : null));
    holder.__ORTAVO__ = fake.internals;
    document.body.innerHTML = '<div id="root"></div>';
    const languages: string[] = [];
    const watcher = new MutationObserver(() => languages.push(document.documentElement.lang));
    watcher.observe(document.documentElement, { attributes: true, attributeFilter: ['lang'] });
    const stop = await start(document);
    // The settings name no language, so the rule gives the system's: German follows English, and nothing else shows.
    await vi.waitFor(() => expect(document.documentElement.lang).toBe('de'));
    watcher.disconnect();
    expect(languages.filter((language, index) => language !== languages[index - 1])).toEqual(['en', 'de']);
    // Each load is asked for once per caller and shared: English first, then German, and no other.
    expect([...new Set(loads.mock.calls.map(([code]) => code))]).toEqual(['en', 'de']);
    stop?.();
  });
});
