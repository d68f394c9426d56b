// Sharing a split-tunnel set and taking a share link from a second launch, end to end against the dev engine's
// demo mode: the share dialog draws the engine's QR symbol of the link; the main window is closed to the tray;
// a second launch of the client with the link brings the window back, which opens the import preview; the user
// confirms, and the engine keeps the new set.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { startClient, until } from './client_run.mjs';
import { handsOn } from './person.mjs';

const { ROAD_APP: app, ROAD_ENGINE: engine, ROAD_X11: x11, ROAD_TRAYER: trayer } = process.env;
const title = 'Ortavo';
const windowState = () => execFileSync(x11, ['state', title], { encoding: 'utf8' }).trim();

// What a person sees of the split-tunnel screens, and the QR symbol read back from what the plate draws.
const VIEW = `
  const text = (id) => document.querySelector('[data-testid="' + id + '"]')?.textContent ?? null;
  const plate = document.querySelector('[data-testid="splitTunnel.share.qr"] svg');
  let drawn = null;
  if (plate) {
    const size = Number(plate.getAttribute('viewBox').split(' ')[2]) - 8;
    const cells = Array(size * size).fill('0');
    for (const [, x, y] of plate.querySelector('path').getAttribute('d').matchAll(/M(\\d+) (\\d+)/g)) cells[(y - 4) * size + (x - 4)] = '1';
    drawn = { size, modules: cells.join('') };
  }
  return {
    signIn: document.querySelector('[data-testid="auth"]') !== null,
    lists: document.querySelector('[data-testid="splitTunnel.lists"]') !== null,
    share: document.querySelector('[data-testid="splitTunnel.share"]') !== null,
    link: text('splitTunnel.share.link'),
    drawn,
    importing: document.querySelector('[data-testid="splitTunnel.importView"]') !== null,
    previewName: text('splitTunnel.import.name'),
    preview: document.querySelector('[data-testid="splitTunnel.import.preview"]') !== null,
    confirmable: document.querySelector('[data-testid="splitTunnel.import.confirm"]')?.disabled === false,
    sets: [...document.querySelectorAll('.ov-split-set__name')].map((e) => e.textContent),
    focused: document.hasFocus(),
  };`;

test('a share link given to a second launch opens the import preview, and confirming keeps the set', { timeout: 60000 }, async () => {
  assert.ok(app && engine && x11 && trayer, 'ROAD_APP, ROAD_ENGINE, ROAD_X11 and ROAD_TRAYER name the programs');
  // With a tray host, closing the main window hides it to the tray, as on a user's desktop.
  const client = await startClient({ trayHost: true });
  const view = () => client.run(VIEW);
  const { press, signInToDemo } = handsOn(client);
  try {
    await until('the sign-in screen', async () => (await view()).signIn);
    await signInToDemo();
    await press(`nav:not([hidden]) [data-testid="tab.settings"]`);
    await press('[data-testid="settings.row.splitTunnel"]');
    await press('[data-testid="splitTunnel.tabs.lists"]');
    await until('the library', async () => (await view()).sets.includes('Work'));

    // The share dialog draws the symbol that the engine made of the link.
    await press('[data-testid="splitTunnel.set.local-work.share"]');
    const shared = await until('the share with its QR symbol', async () => {
      const seen = await view();
      return seen.share && seen.link && seen.drawn && seen;
    });
    assert.match(shared.link, /^ortavo:\/\/split-set\/\d+\/[A-Za-z0-9_-]+$/);
    const exported = await client.call(
      `return await window.__ORTAVO__.invoke('ipc_call', { op: 'splittunnel.export', params: { configId: 'local-work', locale: 'en' } });`,
    );
    assert.equal(exported.error, undefined, JSON.stringify(exported.error));
    assert.equal(exported.value.share.link, shared.link);
    assert.deepEqual(shared.drawn, { size: exported.value.share.qrSize, modules: exported.value.share.qrModules });
    await press('[data-testid="splitTunnel.share.done"]');
    const before = (await view()).sets.length;

    // The user closes the window to the tray, then opens the link, which starts the client a second time.
    // (Pressed from the page: the driver's own click waits for the next frame of a window that is now hidden.)
    await client.run(`document.querySelector('.ov-title-bar__button--close').click(); return null;`);
    await until('the main window in the tray', () => windowState() === 'unmapped');
    const second = spawn(app, [shared.link], {
      stdio: 'ignore',
      env: { ...process.env, ...client.environment },
    });
    // A second launch that failed to find the first would run on as a client of its own.
    const ended = await until('the second launch to end', () => second.exitCode !== null && { code: second.exitCode }, 15000).finally(
      () => second.exitCode === null && second.kill('SIGKILL'),
    );
    assert.equal(ended.code, 0, 'the second launch hands its link over and ends');

    // The window comes back with the focus, and the page opens the link as a preview: nothing is stored yet.
    await until('the main window back', () => windowState() === 'viewable');
    const previewed = await until('the import preview of the link', async () => {
      const seen = await view();
      return seen.importing && seen.preview && seen.confirmable && seen;
    });
    assert.equal(previewed.previewName, 'Work');
    assert.equal(previewed.focused, true);
    const kept = async () => {
      const got = await client.call(`return await window.__ORTAVO__.invoke('ipc_call', { op: 'splittunnel.get' });`);
      return got.value.configs.filter((set) => set.source === 'local').map((set) => set.name);
    };
    const stored = await kept();
    assert.ok(stored.includes('Work'), `the engine keeps the demo's sets: ${stored}`);

    await press('[data-testid="splitTunnel.import.confirm"]');
    await until('the imported set in the library', async () => {
      const seen = await view();
      return seen.lists && seen.sets.length === before + 1 && seen;
    });
    assert.deepEqual(await kept(), [...stored, 'Work'], 'an imported set is always a new one');
    await client.end(false);
  } catch (error) {
    await client.end(true);
    throw error;
  }
});
