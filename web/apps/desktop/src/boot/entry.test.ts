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

  it('shows the main window in the system’s language from its first frame, loading no other', async () => {
    const loads = vi.spyOn(catalogues, 'load');
    vi.spyOn(navigator, 'language', 'get').mockReturnValue('de-DE');
    const fake = fakeInternals('main');
    holder.__ORTAVO__ = fake.internals;
    document.body.innerHTML = '<div id="root"></div>';
    const languages: string[] = [];
    const watcher = new MutationObserver(() => languages.push(document.documentElement.lang));
    watcher.observe(document.documentElement, { attributes: true, attributeFilter: ['lang'] });
    const stop = await start(document);
    await vi.waitFor(() => expect(document.querySelector('#root')!.childElementCount).toBeGreaterThan(0));
    // The document's language follows the language in use at every render: German, and never another first.
    watcher.disconnect();
    expect(new Set(languages)).toEqual(new Set(['de']));
    expect(loads.mock.calls).toEqual([['de']]);
    stop?.();
  });
});
