// The gates that the engine's own news lays over the window, against the demo engine, whose controls play what a
// person cannot make happen at will: the network lost under the kill switch, and an update the service requires.
// Each gate is met in English with the light theme at the window's first size, and in Russian with the dark
// theme at the smallest; screenshots go to ORTAVO_SCREENSHOT_DIR when that is set.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { startClient, until } from './client_run.mjs';
import { pullEngineControl } from './engine_control.mjs';
import { handsOn } from './person.mjs';

const { ROAD_APP: app, ROAD_ENGINE: engine, ORTAVO_SCREENSHOT_DIR: shots } = process.env;

// The picture is taken once the page has painted what the last change brought.
async function screenshot(client, name) {
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  await client.call('await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 400))));');
  await client.screenshot(join(shots, `${name}.png`));
}

// What the gate or panel with this test id shows, and where the focus is; null while it is not there.
const gateSeen = (client, testId) =>
  client.run(
    `const gate = document.querySelector('[data-testid="' + arguments[0] + '"]');
     return gate && {
       role: gate.getAttribute('role'),
       text: gate.textContent,
       focused: document.activeElement?.dataset.testid ?? null,
       screensInert: document.querySelector('.ov-shell__main')?.inert ?? null,
     };`,
    [testId],
  );

const homePhase = (client) => client.run(`return document.querySelector('[data-testid="home"]')?.dataset.phase ?? null;`);
const escape = (client) =>
  client.run(`document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); return true;`);

// The settings page `route`, from wherever the settings tab is: the tab comes back to the page it was left on,
// and a press on it there goes back to the hub.
async function openSettings(client, hands, route) {
  await hands.press('[id="tab.settings"]');
  const where = await until('the settings tab', async () => {
    const now = await client.run(
      `const page = document.querySelector('[role="tabpanel"]:not([hidden]) [data-testid^="settings."]')?.dataset.testid;
       if (page === 'settings.' + arguments[0]) return 'there';
       if (document.querySelector('[data-testid="settings.row.' + arguments[0] + '"]')) return 'hub';
       return page ? 'elsewhere' : null;`,
      [route],
    );
    if (now === 'elsewhere') await client.click('[id="tab.settings"]');
    return now === 'there' || now === 'hub' ? now : false;
  });
  if (where === 'there') return;
  await hands.press(`[data-testid="settings.row.${route}"]`);
  await hands.shown(`[data-testid="settings.${route}"]`);
}

// Russian texts, the dark theme and the smallest window.
async function russianDarkSmallest(client, hands) {
  await openSettings(client, hands, 'personalization');
  await hands.press('[data-testid="language.ru"]');
  await hands.press('[data-testid="appearance.dark"]');
  await until('Russian and dark', () =>
    client.run(`return document.documentElement.lang === 'ru' && document.documentElement.dataset.theme === 'dark';`),
  );
  await client.resize(360, 600);
}

async function connect(client, hands) {
  await hands.press('[id="tab.home"]');
  await hands.press('[data-testid="home.connect"]');
  await until('the connection', async () => (await homePhase(client)) === 'connected');
}

// With the kill switch on and the tunnel up, the network goes: the gate covers the window, says why, keeps the
// focus on its first button, ignores Escape, and turning the kill switch off lets the person back in.
async function meetNetworkBlocked(client, hands, { name, title }) {
  await openSettings(client, hands, 'privacy');
  // The choices lie low on the page, under the tab bar, until scrolled up as a person would.
  await client.run(`document.querySelector('[data-testid="killSwitch.auto"]').scrollIntoView({ block: 'center' }); return true;`);
  await hands.press('[data-testid="killSwitch.auto"]');
  await until('the kill switch on', () =>
    client.run(`return document.querySelector('[data-testid="killSwitch.auto"]')?.getAttribute('aria-checked') === 'true';`),
  );
  await connect(client, hands);
  await pullEngineControl(client.root, 'control.blockNetwork');
  const gate = await until('the network-blocked gate', () => gateSeen(client, 'gate.networkBlocked'));
  assert.equal(gate.role, 'alertdialog');
  assert.match(gate.text, title);
  assert.equal(gate.focused, 'gate.networkBlocked.retry');
  assert.equal(gate.screensInert, true, 'the screens underneath are out of reach');
  await screenshot(client, name);
  await escape(client);
  assert.ok(await gateSeen(client, 'gate.networkBlocked'), 'Escape leaves the gate');

  await hands.press('[data-testid="gate.networkBlocked.disarm"]');
  await until('the gate to go', async () => (await gateSeen(client, 'gate.networkBlocked')) === null);
  assert.equal(await homePhase(client), 'failed');
  await openSettings(client, hands, 'privacy');
  assert.equal(
    await client.run(`return document.querySelector('[data-testid="killSwitch.off"]')?.getAttribute('aria-checked');`),
    'true',
    'the kill switch is off',
  );
}

test('a network lost under the kill switch is held by the network-blocked gate until it is turned off', { timeout: 120000 }, async () => {
  assert.ok(app && engine, 'ROAD_APP and ROAD_ENGINE name the programs');
  const client = await startClient({ trayHost: false });
  const hands = handsOn(client);
  try {
    await hands.signInToDemo();
    await meetNetworkBlocked(client, hands, { name: 'gate.networkBlocked.en.light', title: /The internet is blocked/ });
    await russianDarkSmallest(client, hands);
    await meetNetworkBlocked(client, hands, { name: 'gate.networkBlocked.ru.dark.smallest', title: /Интернет заблокирован/ });
    await client.end(false);
  } catch (error) {
    await client.end(true);
    throw error;
  }
});

// The service comes to require an update: the offer shows it and can be put off, but a connect is refused and
// the mandatory-update gate takes the window, deaf to Escape, offering to install or quit.
async function meetRequiredUpdate(client, hands, { name, texts, installingText, putOff }) {
  await until('the home screen', async () => (await homePhase(client)) === 'disconnected');
  await pullEngineControl(client.root, 'control.requireUpdate', { on: true });
  const offer = await until('the update offer', () => gateSeen(client, 'update.offer'));
  assert.match(offer.text, /1\.1\.0/);
  await putOff();
  await until('the offer to go', async () => (await gateSeen(client, 'update.offer')) === null);

  await hands.press('[data-testid="home.connect"]');
  const gate = await until('the mandatory-update gate', () => gateSeen(client, 'gate.update'));
  assert.equal(gate.role, 'alertdialog');
  for (const text of texts) assert.match(gate.text, text);
  assert.equal(gate.focused, 'update.apply');
  assert.equal(gate.screensInert, true, 'the screens underneath are out of reach');
  await screenshot(client, name);
  await escape(client);
  assert.ok(await gateSeen(client, 'gate.update'), 'Escape leaves the gate');
  assert.equal(await homePhase(client), 'failed', 'the refused connect left the tunnel down');

  // Installing: the engine fetches the update and stages it, and the client has it applied; the gate follows
  // the steps and still offers to quit.
  await hands.press('[data-testid="update.apply"]');
  const installing = await until('the install', async () => {
    const now = await gateSeen(client, 'gate.update');
    return now && installingText.test(now.text) && now;
  });
  assert.match(installing.text, /1\.1\.0/);
  await screenshot(client, `${name}.installing`);

  // The client may be gone before the driver answers the press.
  await client.click('[data-testid="update.quit"]').catch(() => {});
  await until('the client to quit', () => client.exitCode());
  assert.equal(client.exitCode(), '0');
}

test(
  'an update the service requires takes the window with the mandatory-update gate at the next connect',
  { timeout: 120000 },
  async () => {
    assert.ok(app && engine, 'ROAD_APP and ROAD_ENGINE name the programs');
    for (const run of [
      {
        name: 'gate.update.en.light',
        texts: [/Update required/, /can no longer connect/, /Version 1\.1\.0/, /Install/, /Quit Ortavo/],
        installingText: /Installing the update….*Ortavo restarts once the update is in place/,
        russianDark: false,
      },
      {
        name: 'gate.update.ru.dark.smallest',
        texts: [/Требуется обновление/, /1\.1\.0/],
        installingText: /Устанавливаем обновление/,
        russianDark: true,
      },
    ]) {
      const client = await startClient({ trayHost: false });
      const hands = handsOn(client);
      try {
        await hands.signInToDemo();
        if (run.russianDark) {
          await russianDarkSmallest(client, hands);
          await hands.press('[id="tab.home"]');
        }
        // Put off with its button in one run, with Escape in the other.
        const putOff = run.russianDark ? () => escape(client) : () => hands.press('[data-testid="update.later"]');
        await meetRequiredUpdate(client, hands, { ...run, putOff });
        await client.end(false);
      } catch (error) {
        await client.end(true);
        throw error;
      }
    }
  },
);
