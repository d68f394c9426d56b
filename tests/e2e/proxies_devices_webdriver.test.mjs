// A signed-in person against the demo engine adds a proxy from pasted text on the proxies route and removes a
// device from the devices tab after its confirmation; every step read from the page as it shows it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startClient, until } from './client_run.mjs';

const { ROAD_APP: app, ROAD_ENGINE: engine } = process.env;

const present = (selector) => `return document.querySelector(${JSON.stringify(selector)}) !== null;`;
const enabled = (selector) => `const e = document.querySelector(${JSON.stringify(selector)}); return e !== null && !e.disabled;`;
const rows = `return [...document.querySelectorAll('.ov-proxies__row')].map((row) => row.textContent);`;
const keys = `return [...document.querySelectorAll('.ov-devices__key')].map((key) => key.textContent);`;

test('adds a proxy from pasted text and revokes a device after its confirmation', { timeout: 90000 }, async () => {
  assert.ok(app && engine, 'ROAD_APP and ROAD_ENGINE name the programs');
  const client = await startClient({ trayHost: false });
  const seen = (script) => client.run(script);
  try {
    await until('the sign-in screen', () => seen(present('[data-testid="auth.email"]')));
    await client.type('[data-testid="auth.email"]', 'demo@ortavo.test');
    await client.type('[data-testid="auth.password"]', 'ortavo-demo');
    await client.click('[data-testid="auth.submit"]');
    await until('the home screen', () => seen(present('[data-testid="home.connect"]')));

    // The proxies route lists the demo's two proxies.
    await client.click('[data-testid="tab.settings"]');
    await until('the settings hub', () => seen(present('[data-testid="settings.row.proxy"]')));
    await client.click('[data-testid="settings.row.proxy"]');
    const before = await until('the demo proxies', async () => {
      const listed = await seen(rows);
      return listed.length === 2 && listed;
    });
    assert.ok(before.some((row) => row.includes('Office')));

    // Adding: paste one line, let the engine read it, store it; the route returns to the list by itself.
    await client.click('[data-testid="proxy.list.add"]');
    await until('the import sources', () => seen(present('[data-testid="proxy.import.pasteSource"]')));
    await client.click('[data-testid="proxy.import.pasteSource"]');
    await until('the paste sheet', () => seen(present('[data-testid="proxy.import.paste.text"]')));
    await client.type('[data-testid="proxy.import.paste.text"]', 'socks5://10.20.30.40:1080');
    await client.click('[data-testid="proxy.import.paste.confirm"]');
    await until('the engine’s reading of the line', () => seen(enabled('[data-testid="proxy.import.save"]')));
    assert.equal(await seen(`return document.querySelector('[data-testid="proxy.import.save"]').textContent;`), 'Save 1 proxy');
    await client.click('[data-testid="proxy.import.save"]');
    const after = await until('the new proxy in the list', async () => {
      const listed = await seen(rows);
      return listed.length === 3 && listed;
    });
    assert.ok(
      after.some((row) => row.includes('10.20.30.40:1080')),
      after.join(' | '),
    );

    // Revoking: the device's card, its confirmation, and the bay without it.
    await client.click('[data-testid="tab.devices"]');
    await until('the device bay', async () => (await seen(keys)).includes('Pixel 8'));
    await client.click('[data-testid="devices.key.dev-phone"]');
    await client.click('[data-testid="devices.revoke.dev-phone"]');
    await until('the confirmation', () => seen(present('[data-testid="confirmation"]')));
    assert.equal(await seen(present('[data-testid="devices.key.dev-phone"]')), true, 'nothing is revoked before the confirmation');
    await client.click('[data-testid="confirmation.confirm"]');
    const left = await until('the device to leave the bay', async () => {
      const shown = await seen(keys);
      return !shown.includes('Pixel 8') && shown;
    });
    assert.ok(left.includes('This computer'));
    assert.equal(await seen(present('[data-testid="confirmation"]')), false);
    await client.end(false);
  } catch (error) {
    await client.end(true);
    throw error;
  }
});
