// The client's whole road, end to end: WebKitWebDriver starts the real executable (automation allowed only by
// the test-only switch) against the dev engine, which plays a script on a private socket folder. The page's
// ipc_call reaches the engine and its answer returns; launch at login turns off and on; an engine event reaches
// the page's event channel; closing the main window hides it; the quit path asks the page while the tunnel is up
// and ends the process with 0 while it is down. Once more without a tray host: the window shows at once and the
// page's boot meets every state the set-up hook registers.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { sleep, startClient, until } from './client_run.mjs';

const { ROAD_APP: app, ROAD_ENGINE: engine, ROAD_X11: x11, ROAD_TRAYER: trayer } = process.env;
const title = 'Ortavo';

const windowState = () => execFileSync(x11, ['state', title], { encoding: 'utf8' }).trim();

const handshake = (tunnel) => ({ do: 'handshake', snapshot: { seq: 5, tunnel: { state: tunnel } }, seq: 5 });

// Each "road.emit" is answered and followed by one engine event. The page's own boot subscribes the window
// "main" too, at a moment the test cannot see, and the later subscription of a window replaces the earlier: so
// the test subscribes again and asks for another event until one reaches its own channel.
const attempts = 4;
const emits = Array.from({ length: attempts }, (_, i) => [
  { do: 'await', op: 'road.emit', as: `emit${i}` },
  { do: 'reply', to: `emit${i}`, body: { ok: true } },
  { do: 'send', body: { version: 1, event: 'traffic', seq: 6 + i, traffic: { rxBytes: 12, txBytes: 34 } } },
]).flat();

test('a request and an event travel the whole road; close hides; quit asks while the tunnel is up', { timeout: 180000 }, async () => {
  assert.ok(app && engine && x11 && trayer, 'ROAD_APP, ROAD_ENGINE, ROAD_X11 and ROAD_TRAYER name the programs');
  const client = await startClient({
    script: {
      connections: [
        {
          steps: [
            handshake('connected'),
            { do: 'await', op: 'road.echo', as: 'echo' },
            { do: 'reply', to: 'echo', body: { ok: true, echoed: 'road' } },
            ...emits,
          ],
        },
      ],
    },
  });
  try {
    // The embedded page is served and its interface has mounted.
    const page = await until('the embedded page', async () => {
      const found = await client.run(
        `return { url: location.href, label: window.__ORTAVO__?.metadata.windowLabel,
                  mounted: document.getElementById('root')?.childElementCount > 0 };`,
      );
      return found.mounted && found;
    });
    assert.equal(page.url, 'ortavo-app://localhost/index.html');
    assert.equal(page.label, 'main');
    assert.equal(windowState(), 'viewable', 'the set-up hook reveals the main window');
    await until('the notice agent that the set-up hook starts', () => client.noticeAgents().length === 1);

    // One request's road: the page's ipc_call reaches the engine, and the engine's answer comes back whole.
    const echoed = await client.call(`return await window.__ORTAVO__.invoke('ipc_call', { op: 'road.echo', params: { word: 'road' } });`);
    assert.equal(echoed.error, undefined, JSON.stringify(echoed.error));
    assert.equal(echoed.value.echoed, 'road');

    // Launch at login: the set-up turned it on, and the command turns the desktop's autostart entry off and on.
    const entry = join(client.root, 'autostart', 'ortavo.desktop');
    await until('the autostart entry of the first start', () => existsSync(entry));
    assert.match(readFileSync(entry, 'utf8'), /^Exec=.*ortavo --minimized$/m);
    const off = await client.call(`return await window.__ORTAVO__.invoke('autostart_set', { enabled: false });`);
    assert.deepEqual(off.value, { supported: true, registered: false });
    assert.equal(existsSync(entry), false);
    const got = await client.call(`return await window.__ORTAVO__.invoke('autostart_get');`);
    assert.deepEqual(got.value, { supported: true, registered: false });
    const on = await client.call(`return await window.__ORTAVO__.invoke('autostart_set', { enabled: true });`);
    assert.deepEqual(on.value, { supported: true, registered: true });
    assert.equal(existsSync(entry), true);

    // One event's road: a new subscriber gets the last snapshot first, then the engine's events in order.
    let events = null;
    for (let attempt = 0; attempt < attempts && !events; attempt++) {
      const subscribed = await client.call(`
        window.__roadEvents = [];
        const onEvent = window.__ORTAVO__.channel((message) => window.__roadEvents.push(message));
        return await window.__ORTAVO__.invoke('subscribe_events', { onEvent });`);
      assert.equal(subscribed.error, undefined, JSON.stringify(subscribed.error));
      const emitted = await client.call(`return await window.__ORTAVO__.invoke('ipc_call', { op: 'road.emit' });`);
      assert.equal(emitted.error, undefined, JSON.stringify(emitted.error));
      events = await until(
        'the traffic event',
        async () => {
          const seen = await client.run('return window.__roadEvents;');
          return seen.some((event) => event.event === 'traffic') && seen;
        },
        3000,
      ).catch(() => null);
    }
    assert.ok(events, 'an engine event reached the page');
    assert.equal(events[0].event, 'snapshot');
    assert.deepEqual(events[0].snapshot.tunnel, { state: 'connected' });
    const traffic = events.find((event) => event.event === 'traffic');
    assert.ok(traffic.seq >= 6);
    assert.deepEqual(traffic.traffic, { rxBytes: 12, txBytes: 34 });

    // Closing the main window keeps the client in the tray.
    execFileSync(x11, ['close', title]);
    await until('the main window to hide', () => windowState() === 'unmapped');

    // Quitting while the tunnel is up asks the page, and brings the window back for it.
    const listening = await client.call(`
      window.__roadQuit = null;
      await window.__ORTAVO__.listen('quit-requested', (payload) => { window.__roadQuit = payload; });
      return await window.__ORTAVO__.invoke('quit_request');`);
    assert.equal(listening.error, undefined, JSON.stringify(listening.error));
    const asked = await until('quit-requested', () => client.run('return window.__roadQuit;'));
    assert.deepEqual(asked, { tunnelUp: true });
    await until('the main window to come back', () => windowState() === 'viewable');
    assert.equal(client.exitCode(), false, 'the client is still running');
    await client.end(false);
  } catch (error) {
    await client.end(true);
    throw error;
  }
});

test('quitting while the tunnel is down ends the process with exit code 0', { timeout: 120000 }, async () => {
  const client = await startClient({ script: { connections: [{ steps: [handshake('stopped')] }] } });
  try {
    await until('the link to be ready', async () => {
      const link = await client.call(`return await window.__ORTAVO__.invoke('service_link');`);
      return link.value === 'ready';
    });
    // The page does not live to see an answer, and the driver may lose the browser on the way.
    await client.run(`window.__ORTAVO__.invoke('quit_request'); return true;`).catch(() => {});
    assert.equal(await until('the client to end', () => client.exitCode()), '0');
    await client.end(false);
  } catch (error) {
    await client.end(true);
    throw error;
  }
});

test('without a tray host the window shows at once and the page boots against the set-up states', { timeout: 120000 }, async () => {
  const client = await startClient({ script: { connections: [{ steps: [handshake('connected'), ...emits] }] }, trayHost: false });
  try {
    await until('the embedded page', async () => client.run(`return document.getElementById('root')?.childElementCount > 0;`));
    assert.equal(windowState(), 'viewable', 'the set-up hook reveals the main window without waiting for a tray');
    await until('the link to be ready', async () => {
      const link = await client.call(`return await window.__ORTAVO__.invoke('service_link');`);
      return link.value === 'ready';
    });

    // The engine's events reach the page.
    let events = null;
    for (let attempt = 0; attempt < attempts && !events; attempt++) {
      await client.call(`
        window.__roadEvents = [];
        const onEvent = window.__ORTAVO__.channel((message) => window.__roadEvents.push(message));
        return await window.__ORTAVO__.invoke('subscribe_events', { onEvent });`);
      await client.call(`return await window.__ORTAVO__.invoke('ipc_call', { op: 'road.emit' });`);
      events = await until(
        'the traffic event',
        async () => {
          const seen = await client.run('return window.__roadEvents;');
          return seen.some((event) => event.event === 'traffic') && seen;
        },
        3000,
      ).catch(() => null);
    }
    assert.ok(events, 'an engine event reached the page');

    // The page's own boot ran long before: its console reaches the log, and holds no refusal of a state the
    // set-up hook registers.
    await client.run(`console.error('road: console probe'); return true;`);
    await until('the console probe in the log', () => client.log().includes('road: console probe'));
    assert.doesNotMatch(client.log(), /state not managed/);

    // Closing the main window cannot hide it with no tray icon to come back from.
    execFileSync(x11, ['close', title]);
    await sleep(300);
    assert.equal(windowState(), 'viewable');
    await client.end(false);
  } catch (error) {
    await client.end(true);
    throw error;
  }
});
