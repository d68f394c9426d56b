// The main window's screens against the dev engine's demo mode, as a person goes through them: signs in, opens
// the location sheet, each settings page, switches the interface to Russian and the dark theme and sees both applied, asks to quit
// while connected and is asked first. Screenshots of the pages, in both languages and themes and at the
// smallest window size, go to ORTAVO_SCREENSHOT_DIR when that is set. A second run meets the maintenance gate, a
// third starts under a Russian locale.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname } from 'node:path';
import { join } from 'node:path';
import { sleep, startClient, until } from './client_run.mjs';
import { handsOn } from './person.mjs';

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

// The review set: every route, dialog and sheet in English on the light theme and Russian on the dark one, at the
// tall phone size, the smallest window and a wide one, each picture into ORTAVO_SCREENSHOT_DIR/review, and axe-core
// run over each view in the real web view. A serious or critical finding fails the run; the list of all findings
// goes to review/axe.<look>.json.
const SIZES = [
  ['430x860', 430, 860],
  ['360x600', 360, 600],
  ['1280x800', 1280, 800],
];
const ROUTES = ['personalization', 'privacy', 'splitTunnel', 'proxy', 'serverDeploy', 'diagnostics', 'journal', 'notifications', 'account'];
const AXE = readFileSync(new URL('../../web/apps/desktop/node_modules/axe-core/axe.min.js', import.meta.url), 'utf8');

// One client run for one look ("en.light" or "ru.dark").
async function review(look) {
  assert.ok(app && engine, 'ROAD_APP and ROAD_ENGINE name the programs');
  const client = await startClient({ trayHost: false });
  const hands = handsOn(client);
  const { shown, signInToDemo } = hands;
  // A press that lands while a resize redraws the element, or while the hub's entrance still moves it in, tries
  // again a moment later.
  const press = async (selector) => {
    for (let attempt = 0; ; attempt += 1) {
      try {
        return await hands.press(selector);
      } catch (error) {
        if (attempt >= 5 || !/stale element|not interactable/.test(String(error))) throw error;
        await sleep(200);
      }
    }
  };
  const findings = [];
  const dir = shots && join(shots, 'review');
  // One view: its picture and what axe says of it.
  const view = async (name, look, size) => {
    // Two frames and a moment for the last change to paint; a window that paints no frame still gets its picture.
    await client.call(`await new Promise((done) => {
        setTimeout(done, 1500);
        requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 450)));
      });`);
    if (dir) {
      mkdirSync(dir, { recursive: true });
      await client.screenshot(join(dir, `${name}.${look}.${size}.png`));
    }
    // The driver runs its scripts past the page's content policy, which forbids evaluating text.
    if (!(await client.run('return typeof window.axe === "object";'))) await client.run(`${AXE}\nreturn true;`);
    // The driver now and then loses an asynchronous script (an unknown error); the run is asked once more then.
    const audit = () =>
      client.call(
        `try {
       const result = await window.axe.run(document, { resultTypes: ['violations'] });
       return result.violations.map((v) => ({ id: v.id, impact: v.impact, help: v.help,
         nodes: v.nodes.slice(0, 4).map((n) => ({ target: n.target.join(' '), summary: n.failureSummary })), count: v.nodes.length }));
       } catch (error) { return { failed: String(error) }; }`,
      );
    const axe = await audit().catch((error) => {
      if (!/unknown error/.test(String(error))) throw error;
      return audit();
    });
    assert.ok(Array.isArray(axe.value), `axe ran over ${name}: ${JSON.stringify(axe.value)}`);
    for (const violation of axe.value) findings.push({ view: `${name}.${look}.${size}`, ...violation });
  };
  const tab = (name) => press(`nav:not([hidden]) [data-testid="tab.${name}"]`);
  const focused = () => client.run('return document.activeElement?.dataset?.testid ?? document.activeElement?.tagName ?? null;');
  const phase = () => client.run(`return document.querySelector('[data-testid="home"]')?.dataset.phase ?? null;`);
  const wide = () => client.run('return innerWidth >= 820;');
  const escape = () =>
    client.run(`document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); return true;`);
  const gone = (selector) =>
    until(`${selector} to go`, () => client.run('return document.querySelector(arguments[0]) === null;', [selector]));
  // The settings tab at its hub: a second press on the tab goes back to the hub from a page.
  const hub = async () => {
    await tab('settings');
    await until('the settings hub', async () => {
      if (await client.run(`return document.querySelector('[role="tabpanel"]:not([hidden]) [data-testid="settings"]') !== null;`))
        return true;
      await tab('settings');
      return false;
    });
  };
  const route = async (name) => {
    await hub();
    // A row half under the tab bar is out of the driver's reach: it comes to the middle first.
    const row = `[data-testid="settings.row.${name}"]`;
    await shown(row);
    await client.run('document.querySelector(arguments[0]).scrollIntoView({ block: "center" }); return true;', [row]);
    await press(row);
    await until(`the ${name} page`, () =>
      client.run(`return document.querySelector('[role="tabpanel"]:not([hidden]) [data-testid="settings"]') === null;`),
    );
  };
  const signInViews = async (look) => {
    for (const [size, width, height] of SIZES) {
      await client.resize(width, height);
      await shown('[data-testid="auth"]');
      await view('sign-in', look, size);
    }
  };
  // Everything past sign-in, at each size, not connected and then connected.
  const mainViews = async (look) => {
    for (const [size, width, height] of SIZES) {
      await client.resize(width, height);
      await tab('home');
      await until('the home screen', async () => (await phase()) === 'disconnected');
      await view('home', look, size);
      if (!(await wide())) {
        await press('[data-testid="home.servers"]');
        await shown('[data-testid="location-sheet"] [data-testid="picker"]');
        await view('home.sheet', look, size);
        await escape();
        await until('the sheet to collapse', () =>
          client.run(`return document.querySelector('[data-testid="location-sheet"]')?.dataset.detent !== 'medium';`),
        );
        // Closed by Escape, the sheet gives the focus back to the button that opened it.
        assert.equal(await focused(), 'home.servers');
      }
      for (const name of ['locations', 'devices', 'support']) {
        await tab(name);
        await view(name, look, size);
      }
      await hub();
      await view('settings', look, size);
      for (const name of ROUTES) {
        await route(name);
        await view(`settings.${name}`, look, size);
      }
    }
    await tab('home');
    await press('[data-testid="home.connect"]');
    await until('the connection', async () => (await phase()) === 'connected');
    for (const [size, width, height] of SIZES) {
      await client.resize(width, height);
      await tab('home');
      // The update offer and its install question, once a run and while connected (unconnected, a press on Install
      // installs at once): a postponed offer does not come back.
      if (size === SIZES[0][0]) {
        await hub();
        await shown('[data-testid="settings.card.about"]');
        const about = '[data-testid="settings.card.about"] > [aria-expanded]';
        if (await client.run('return document.querySelector(arguments[0]).getAttribute("aria-expanded") !== "true";', [about])) {
          await press(about);
        }
        await press('[data-testid="settings.about.check"]');
        await shown('[data-testid="update.offer"]');
        await view('update.offer', look, size);
        await press('[data-testid="update.apply"]');
        await shown('[data-testid="update.confirm"]');
        await view('update.confirm', look, size);
        await escape();
        await gone('[data-testid="update.confirm"]');
        if (await client.run(`return document.querySelector('[data-testid="update.offer"]') !== null;`)) {
          await escape();
          await gone('[data-testid="update.offer"]');
        }
      }
      await tab('home');
      await view('home.connected', look, size);
      await client.run(`window.dispatchEvent(new KeyboardEvent('keydown', { key: 'q', ctrlKey: true, bubbles: true }));`);
      await shown('[data-testid="confirmation"]');
      await view('quit', look, size);
      await escape();
      await gone('[data-testid="confirmation"]');
      if (!(await wide())) {
        await press('[data-testid="home.servers"]');
        await shown('[data-testid="location-sheet"] [data-testid="picker"]');
      }
      await press('[data-testid="picker.choose.de-ber"]');
      await shown('[data-testid="reconnect"]');
      await view('reconnect', look, size);
      await escape();
      await gone('[data-testid="reconnect"]');
      if (!(await wide())) {
        await escape();
      }
    }
    await press('[data-testid="home.connect"]');
    await until('the disconnection', async () => (await phase()) === 'disconnected');
  };
  try {
    if (look === 'en.light') await signInViews(look);
    await client.resize(430, 860);
    await signInToDemo();
    // The sign-in form is gone; the focus goes on to the connect control, not the page body.
    await until('the focus on the connect control', async () => (await focused()) === 'home.connect');
    if (look === 'ru.dark') {
      await route('personalization');
      await press('[data-testid="language.ru"]');
      await until('the Russian texts', () => client.run(`return document.documentElement.lang === 'ru';`));
      await press('[data-testid="appearance.dark"]');
      await until('the dark theme', () => client.run(`return document.documentElement.dataset.theme === 'dark';`));
    }
    await mainViews(look);
    await route('account');
    await press('[data-testid="account.manageFold.toggle"]');
    await press('[data-testid="account.signOut"]');
    await shown('[data-testid="confirmation"]');
    await view('sign-out', look, '430x860');
    await press('[data-testid="confirmation.confirm"]');
    if (look === 'ru.dark') await signInViews(look);
    if (dir) writeFileSync(join(dir, `axe.${look}.json`), JSON.stringify(findings, null, 2));
    const serious = findings.filter((f) => f.impact === 'serious' || f.impact === 'critical');
    const summary = [...new Set(serious.map((f) => `${f.id} (${f.view})`))];
    console.log(`axe: ${findings.length} findings, ${serious.length} serious or critical`);
    if (process.env.ORTAVO_AXE_STRICT !== '0') assert.deepEqual(summary, [], 'axe finds no serious or critical violation');
    await client.end(false);
  } catch (error) {
    if (dir) writeFileSync(join(dir, `axe.${look}.json`), JSON.stringify(findings, null, 2));
    await client.end(true);
    throw error;
  }
}

test('every view reads in English on the light theme, and axe finds nothing serious', { timeout: 420000 }, () => review('en.light'));
test('every view reads in Russian on the dark theme, and axe finds nothing serious', { timeout: 420000 }, () => review('ru.dark'));
