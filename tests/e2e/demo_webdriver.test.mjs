// A person's first session against the dev engine's demo mode, end to end: the real client under
// WebKitWebDriver signs in with the demo account on the sign-in screen, connects with the home screen's
// control, watches the traffic counters grow, switches to another location while connected and disconnects;
// every step read from the page's own texts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { startClient, until } from './client_run.mjs';

const { ROAD_APP: app, ROAD_ENGINE: engine } = process.env;
const DEMO_EMAIL = 'demo@ortavo.test';
const DEMO_PASSWORD = 'ortavo-demo';

// What a person sees of the window: which face it shows and, on the home screen, the connection's texts.
const VIEW = `
  const home = document.querySelector('[data-testid="home"]');
  const connect = document.querySelector('[data-testid="home.connect"]');
  return {
    signIn: document.querySelector('[data-testid="auth"]') !== null,
    failure: document.querySelector('[data-testid="auth.failure"]')?.textContent ?? null,
    phase: home?.dataset.phase ?? null,
    status: home?.querySelector('.ov-home__title')?.textContent ?? null,
    place: document.querySelector('[data-testid="home.location"]')?.textContent ?? null,
    action: connect?.getAttribute('aria-label') ?? null,
    enabled: connect ? !connect.disabled : false,
    traffic: document.querySelector('[data-testid="home.traffic"]')?.textContent ?? null,
  };`;

// The page shows byte counts as "12.3 KB": the download chip's figure in bytes, roughly.
const UNITS = { B: 1, KB: 1024, MB: 1024 ** 2, GB: 1024 ** 3, TB: 1024 ** 4 };
function downloaded(traffic) {
  const found = /([\d.,]+)\s*(B|KB|MB|GB|TB)/.exec(traffic ?? '');
  return found ? Number(found[1].replace(/,/g, '')) * UNITS[found[2]] : null;
}

test('signs in with the demo account, connects, sees traffic grow, switches location and disconnects', { timeout: 120000 }, async () => {
  assert.ok(app && engine, 'ROAD_APP and ROAD_ENGINE name the programs');
  const client = await startClient({ trayHost: false });
  const view = () => client.run(VIEW);
  try {
    // A new user meets the sign-in screen once the start-up is done.
    await until('the sign-in screen', async () => (await view()).signIn);
    await client.type('[data-testid="auth.email"]', DEMO_EMAIL);
    await client.type('[data-testid="auth.password"]', DEMO_PASSWORD);
    await client.click('[data-testid="auth.submit"]');

    // The home screen replaces it, with a location to connect to and the control offering to connect.
    const home = await until('the home screen, ready to connect', async () => {
      const seen = await view();
      if (seen.failure) throw new Error(`the sign-in was refused: ${seen.failure}`);
      return !seen.signIn && seen.phase === 'disconnected' && seen.action === 'Connect' && seen.enabled && seen;
    });
    assert.equal(home.status, 'Not protected');
    assert.notEqual(home.place.trim(), '', 'a location is chosen');
    assert.equal(home.traffic, null, 'no traffic while disconnected');

    // Connecting: the engine's state events carry the control to connected, then its traffic events arrive.
    await client.click('[data-testid="home.connect"]');
    const connected = await until('the connection to come up', async () => {
      const seen = await view();
      return seen.phase === 'connected' && seen;
    });
    assert.match(connected.status, /^(Protected|Connected)$/);
    assert.equal(connected.action, 'Disconnect');
    const first = await until('the first traffic figures', async () => downloaded((await view()).traffic));
    await until('the traffic figures to grow', async () => downloaded((await view()).traffic) > first);

    // Switching while connected: another location on the locations screen, the switch confirmed, and the tunnel
    // comes up there without a stop in between; the engine itself reports the new location.
    const target = connected.place.includes('Berlin') ? { id: 'de-muc', city: 'Munich' } : { id: 'de-ber', city: 'Berlin' };
    await client.click('[data-testid="tab.locations"]');
    await until('the locations list', async () =>
      client.run(`return document.querySelector('[data-testid="locations.choose.${target.id}"]') !== null;`),
    );
    await client.click(`[data-testid="locations.choose.${target.id}"]`);
    await until('the switch to be asked', async () =>
      client.run(`return document.querySelector('[data-testid="reconnect.confirm"]') !== null;`),
    );
    await client.click('[data-testid="reconnect.confirm"]');
    await client.click('[data-testid="tab.home"]');
    const moved = await until(`the connection to come up in ${target.city}`, async () => {
      const seen = await view();
      return seen.phase === 'connected' && seen.place?.includes(target.city) && seen;
    });
    assert.match(moved.status, /^(Protected|Connected)$/);
    assert.equal(moved.action, 'Disconnect');
    const engineSays = await client.call(`return await window.__ORTAVO__.invoke('ipc_call', { op: 'status', params: null });`);
    assert.equal(engineSays.value?.tunnel?.locationId, target.id, JSON.stringify(engineSays));

    // Disconnecting brings the control back to connect, and the traffic goes away with the tunnel.
    await client.click('[data-testid="home.connect"]');
    const down = await until('the connection to go down', async () => {
      const seen = await view();
      return seen.phase === 'disconnected' && seen;
    });
    assert.equal(down.status, 'Not protected');
    assert.equal(down.action, 'Connect');
    assert.equal(down.traffic, null);
    // The web view kept its cache in the run's private folders, not in the home of whoever runs the test.
    assert.ok(existsSync(join(client.root, 'cache', 'ortavo', 'WebKitCache')), 'the web cache is in the private cache folder');
    await client.end(false);
  } catch (error) {
    await client.end(true);
    throw error;
  }
});
