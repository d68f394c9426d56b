import { afterEach, describe, expect, it } from 'vitest';
import { fakeInternals } from '../../test/fake-internals';
import { lookupText } from '../i18n';
import { start } from './entry';

const holder = globalThis as { __ORTAVO__?: unknown };

afterEach(() => {
  delete holder.__ORTAVO__;
  document.body.innerHTML = '';
});

describe('entry script', () => {
  it('stops without a root element', async () => {
    await expect(start(document)).rejects.toThrow('index.html не содержит #root');
  });

  it('gives the tray panel its fixed Russian labels and no store', async () => {
    const fake = fakeInternals('tray-panel');
    holder.__ORTAVO__ = fake.internals;
    document.body.innerHTML = '<div id="root"></div>';
    await start(document);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(document.querySelector('[data-view="tray-panel"]')?.textContent).toBe(lookupText('common.loading', 'ru'));
    expect(fake.invocations).toEqual([]);
  });

  it('boots the main window against the host', async () => {
    const fake = fakeInternals('main');
    holder.__ORTAVO__ = fake.internals;
    document.body.innerHTML = '<div id="root"></div>';
    const stop = await start(document);
    // The store's effects run beside the boot sequence; only the boot's own commands keep a fixed order.
    const effectCommands = new Set(['ipc_call', 'journal_write', 'settings_set', 'service_hello', 'tray_update']);
    const commands = fake.invocations.map((invocation) => invocation.command).filter((command) => !effectCommands.has(command));
    expect(commands.slice(0, 3)).toEqual(['app_version', 'settings_get', 'power_status']);
    expect(commands).toContain('subscribe_events');
    expect(commands.at(-1)).toBe('deep_link_take');
    expect(document.documentElement.getAttribute('data-modality')).toBe('pointer');
    // The view must go before the test's document does, or its late renders find no window.
    stop?.();
  });
});
