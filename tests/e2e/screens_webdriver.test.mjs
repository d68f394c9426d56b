// The main window's screens against the dev engine's demo mode, as a person goes through them: signs in, opens
// the location sheet, each settings page, switches the interface to Russian and the dark theme and sees both applied, asks to quit
// while connected and is asked first. Screenshots of the pages, in both languages and themes and at the
// smallest window size, go to ORTAVO_SCREENSHOT_DIR when that is set. A second run meets the maintenance gate, a
// third starts under a Russian locale.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { dirname } from 'node:path';
import { join } from 'node:path';
import { startClient, until } from './client_run.mjs';

const { ROAD_APP: app, ROAD_ENGINE: engine, ORTAVO_SCREENSHOT_DIR: shots } = process.env;

const PAGES = ['personalization', 'privacy', 'diagnostics', 'journal', 'notifications'];

// The picture is taken once the page has painted what the last change brought.
async function screenshot(client, name) {
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  await client.call('await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 400))));');
  await client.screenshot(join(shots, `${name}.png`));
}

const SEEN = `
  return {
    auth: document.querySelector('[data-testid="auth"]') !== null,
    home: document.querySelector('[data-testid="home"]')?.dataset.phase ?? null,
    page: [...document.querySelectorAll('[role="tabpanel"]:not([hidden]) [data-testid^="settings"]')].map((e) => e.dataset.testid)[0] ?? null,
    title: document.querySelector('[role="tabpanel"]:not([hidden]) .ov-screen__title')?.textContent ?? null,
    lang: document.documentElement.lang,
    theme: document.documentElement.dataset.theme,
    confirmation: document.querySelector('[data-testid="confirmation"]')?.textContent ?? null,
  };`;

test('goes through the settings pages, switches language and theme, and meets the quit question', { timeout: 90000 }, async () => {
  assert.ok(app && engine, 'ROAD_APP and ROAD_ENGINE name the programs');
  const client = await startClient({ trayHost: false });
  const seen = () => client.run(SEEN);
  const shot = (name) => screenshot(client, name);
  try {
    await until('the sign-in screen', async () => (await seen()).auth);
    await shot('sign-in.en.light');
    await client.type('[data-testid="auth.email"]', 'demo@ortavo.test');
    await client.type('[data-testid="auth.password"]', 'ortavo-demo');
    await client.click('[data-testid="auth.submit"]');
    await until('the home screen', async () => (await seen()).home === 'disconnected');
    await shot('home.en.light');
    // The location sheet opens over the window at its middle height, whole, above the globe.
    await client.click('[data-testid="home.servers"]');
    const sheet = await until('the location sheet', () =>
      client.run(`
        const sheet = document.querySelector('[data-testid="location-sheet"]');
        const box = sheet?.getBoundingClientRect();
        return box && Math.abs(box.height / innerHeight - 0.58) < 0.05 && { top: box.top, bottom: box.bottom, height: innerHeight };`),
    );
    assert.ok(sheet.top >= 0 && sheet.bottom <= sheet.height + 1, `the sheet lies within the window: ${JSON.stringify(sheet)}`);
    await shot('home.sheet.en.light');
    await client.run(`document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); return true;`);
    await until('the sheet to close', () => client.run(`return document.querySelector('[data-testid="location-sheet"]') === null;`));

    const open = async (route) => {
      await client.click('[id="tab.settings"]');
      const hub = await until('the settings hub', async () => {
        const now = await seen();
        if (now.page === 'settings') return now;
        // A second press on the tab goes back to the hub from a page.
        if (now.page?.startsWith('settings.')) await client.click('[id="tab.settings"]');
        return false;
      });
      assert.ok(hub);
      await client.click(`[data-testid="settings.row.${route}"]`);
      return until(`the ${route} page`, async () => {
        const now = await seen();
        return now.page === `settings.${route}` && now.title && now;
      });
    };

    for (const route of PAGES) {
      await open(route);
      await shot(`${route}.en.light`);
    }
    // How long opening each page keeps the page busy, from the press to the first frame that shows it; a
    // figure for the log (the web view offers no long-task entries), never a pass or fail.
    for (const route of PAGES) {
      await open(route);
      await client.click('[id="tab.settings"]');
      await until('the hub', async () => (await seen()).page === 'settings');
      const ms = await client.call(`
        const started = performance.now();
        document.querySelector('[data-testid="settings.row.${route}"]').click();
        for (;;) {
          await new Promise((done) => requestAnimationFrame(done));
          if (document.querySelector('[data-testid="settings.${route}"]')) return Math.round(performance.now() - started);
        }`);
      console.log(`opening ${route}: ${ms.value} ms to its first frame`);
    }

    await open('personalization');
    await client.click('[data-testid="language.ru"]');
    const russian = await until('the Russian texts', async () => {
      const now = await seen();
      return now.lang === 'ru' && now;
    });
    assert.equal(russian.title, 'Персонализация');
    await client.click('[data-testid="appearance.dark"]');
    await until('the dark theme', async () => (await seen()).theme === 'dark');
    for (const route of PAGES) {
      await open(route);
      await shot(`${route}.ru.dark`);
    }
    await client.resize(360, 600);
    for (const route of PAGES) {
      await open(route);
      await shot(`${route}.ru.dark.smallest`);
    }

    // Quitting while connected asks first; Escape keeps the client running.
    await client.click('[id="tab.home"]');
    await shot('home.ru.dark.smallest');
    await client.click('[data-testid="home.connect"]');
    await until('the connection', async () => (await seen()).home === 'connected');
    await client.run(`window.dispatchEvent(new KeyboardEvent('keydown', { key: 'q', ctrlKey: true, bubbles: true }));`);
    const asked = await until('the quit question', async () => (await seen()).confirmation);
    assert.match(asked, /Закрыть Ortavo\?/);
    await shot('quit.ru.dark.smallest');
    await client.run(`document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));`);
    await until('the question to go', async () => (await seen()).confirmation === null);
    assert.equal((await seen()).home, 'connected');
    await client.end(false);
  } catch (error) {
    await client.end(true);
    throw error;
  }
});

test('the maintenance gate covers the window, says why, holds the focus and quits', { timeout: 60000 }, async () => {
  assert.ok(app && engine, 'ROAD_APP and ROAD_ENGINE name the programs');
  // The demo's own sample data, with the service in maintenance.
  const data = JSON.parse(readFileSync(join(dirname(engine), 'dev-engine-data.json'), 'utf8'));
  data.bootstrap.maintenance = { active: true, message: 'Back at 14:00 UTC' };
  const client = await startClient({ trayHost: false, data });
  try {
    const gate = await until('the maintenance gate', () =>
      client.run(`
        const gate = document.querySelector('[data-testid="gate.maintenance"]');
        return gate && { role: gate.getAttribute('role'), text: gate.textContent, focused: document.activeElement?.dataset.testid ?? null };`),
    );
    assert.equal(gate.role, 'alertdialog');
    assert.match(gate.text, /Back at 14:00 UTC/);
    assert.equal(gate.focused, 'gate.maintenance.retry');
    await screenshot(client, 'gate.maintenance.en.light');
    // The screens underneath are out of reach: a press on a tab does not land.
    const reachable = await client.run(`return document.querySelector('.ov-shell__main')?.inert ?? null;`);
    assert.equal(reachable, true);
    // The client may be gone before the driver answers the press.
    await client.click('[data-testid="gate.maintenance.quit"]').catch(() => {});
    await until('the client to quit', () => client.exitCode() !== false && client.exitCode() !== '' && client.exitCode());
    assert.equal(client.exitCode(), '0');
    await client.end(false);
  } catch (error) {
    await client.end(true);
    throw error;
  }
});

test('a Russian locale makes the page Russian from its first screen', { timeout: 60000 }, async () => {
  assert.ok(app && engine, 'ROAD_APP and ROAD_ENGINE name the programs');
  const client = await startClient({ trayHost: false, environment: { LC_ALL: 'ru_RU.UTF-8' } });
  try {
    const seen = await until('the sign-in screen', () =>
      client.run(`
        const title = document.querySelector('[data-testid="auth"] h1');
        return title && { reported: navigator.language, lang: document.documentElement.lang, title: title.textContent };`),
    );
    assert.deepEqual(seen, { reported: 'ru', lang: 'ru', title: 'Вход в Ortavo' });
    await screenshot(client, 'sign-in.ru.light');
    await client.end(false);
  } catch (error) {
    await client.end(true);
    throw error;
  }
});
