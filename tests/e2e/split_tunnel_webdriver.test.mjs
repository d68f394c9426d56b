// Editing a split-tunnel set end to end against the dev engine's demo mode: the real client under
// WebKitWebDriver signs in, opens split tunnelling, makes a new set with a domain rule that the engine
// validates and a program picked among the running ones (shown with the icon the host finds for it), saves it,
// and finds it again as the engine keeps it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { copyFileSync, chmodSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startClient, until } from './client_run.mjs';
import { handsOn } from './person.mjs';

const { ROAD_APP: app, ROAD_ENGINE: engine, ROAD_ICON_FIXTURE: iconFixture } = process.env;
const ENTER = '\uE007';

// What a person reads of the split-tunnel screens.
const VIEW = `
  const text = (id) => document.querySelector('[data-testid="' + id + '"]')?.textContent ?? null;
  const rules = [...document.querySelectorAll('[data-testid="splitTunnel.editor.ruleList"] .ov-split-rule__value')].map((e) => e.textContent);
  const sets = [...document.querySelectorAll('.ov-split-set')].map((row) => row.querySelector('.ov-split-set__name')?.textContent + ' | ' + row.querySelector('.ov-split-set__detail')?.textContent);
  return {
    signIn: document.querySelector('[data-testid="auth"]') !== null,
    split: document.querySelector('[data-testid="splitTunnel"]') !== null,
    lists: document.querySelector('[data-testid="splitTunnel.lists"]') !== null,
    editor: document.querySelector('[data-testid="splitTunnel.editor"]') !== null,
    picker: document.querySelector('[data-testid="splitTunnel.picker"]') !== null,
    hint: text('splitTunnel.editor.hint'),
    rules,
    sets,
    programs: [...document.querySelectorAll('[data-testid^="splitTunnel.picker.app."]')].map((e) => e.dataset.testid.slice('splitTunnel.picker.app.'.length)),
    // The picture each program row and each rule shows: the host's image, or none (the symbol stands in).
    pickerIcons: Object.fromEntries([...document.querySelectorAll('[data-testid^="splitTunnel.picker.app."]')].map((e) => [e.dataset.testid.slice('splitTunnel.picker.app.'.length), e.querySelector('img')?.src.slice(0, 22) ?? null])),
    ruleIcons: [...document.querySelectorAll('[data-testid="splitTunnel.editor.ruleList"] li')].map((e) => e.querySelector('img')?.src.slice(0, 22) ?? null),
  };`;

test('makes a split-tunnel set with a domain and a running program and finds it kept', { timeout: 60000 }, async () => {
  assert.ok(app && engine && iconFixture, 'ROAD_APP, ROAD_ENGINE and ROAD_ICON_FIXTURE name the programs');
  // The Windows folder, where the host looks for a program that neither its running image nor the registry
  // gives an icon for: a Windows program file of the same name with its icons.
  const windows = mkdtempSync(join(tmpdir(), 'ortavo-windows-'));
  execFileSync(iconFixture, [join(windows, 'notes.exe')]);
  const client = await startClient({ trayHost: false, environment: { SystemRoot: windows } });
  // A program running under a Windows-style name, for the picker to offer.
  const program = join(client.root, 'notes.exe');
  copyFileSync('/bin/sleep', program);
  chmodSync(program, 0o755);
  const running = spawn(program, ['120'], { stdio: 'ignore' });
  const view = () => client.run(VIEW);
  const { press, type, signInToDemo } = handsOn(client);
  try {
    await until('the sign-in screen', async () => (await view()).signIn);
    await signInToDemo();

    await press(`nav:not([hidden]) [data-testid="tab.settings"]`);
    await press('[data-testid="settings.row.splitTunnel"]');
    await until('the split-tunnel screen', async () => (await view()).split);
    await press('[data-testid="splitTunnel.tabs.lists"]');
    const before = await until('the library with the demo sets', async () => {
      const seen = await view();
      return seen.lists && seen.sets.length > 0 && seen;
    });
    assert.ok(
      before.sets.some((row) => row.startsWith('Work | ')),
      `the demo's own set is listed: ${before.sets}`,
    );

    await press('[data-testid="splitTunnel.create"]');
    await until('the editor of a new set', async () => (await view()).editor);
    await type('[data-testid="splitTunnel.editor.name"]', 'Trip');
    await type('[data-testid="splitTunnel.editor.draft"]', '*.Travel.example');
    // The engine answers the validation; the hint shows its canonical form before the rule can be added.
    await until('the engine’s validation', async () => (await view()).hint === 'Will be added as *.travel.example');
    await type('[data-testid="splitTunnel.editor.draft"]', ENTER);
    await until('the rule in the set', async () => (await view()).rules.includes('*.travel.example'));

    await press('[data-testid="splitTunnel.editor.way.program"]');
    await press('[data-testid="splitTunnel.editor.fromRunning"]');
    await until('the running program in the picker, with its icon', async () => {
      const seen = await view();
      return seen.picker && seen.pickerIcons['notes.exe'] === 'data:image/png;base64,';
    });
    await press('[data-testid="splitTunnel.picker.app.notes.exe"]');
    const edited = await until('the program rule', async () => {
      const seen = await view();
      return seen.editor && seen.rules.includes('notes.exe') && seen;
    });
    assert.deepEqual(edited.rules, ['*.travel.example', 'notes.exe']);
    await until('the program rule’s icon', async () => {
      const seen = await view();
      return seen.editor && seen.ruleIcons[1] === 'data:image/png;base64,';
    });
    assert.equal((await view()).ruleIcons[0], null, 'a domain rule shows its symbol');

    await press('[data-testid="splitTunnel.editor.save"]');
    const saved = await until('the saved set in the library', async () => {
      const seen = await view();
      return seen.lists && seen.sets.some((row) => row === 'Trip | 2 rules') && seen;
    });
    assert.equal(saved.sets.length, before.sets.length + 1);

    // Opened again, the set shows what the engine now holds.
    const trip = await client.run(
      `return [...document.querySelectorAll('.ov-split-set')].find((row) => row.querySelector('.ov-split-set__name')?.textContent === 'Trip')?.dataset.testid ?? null;`,
    );
    assert.ok(trip);
    await press(`[data-testid="${trip}.open"]`);
    const reopened = await until('the kept set in the editor', async () => {
      const seen = await view();
      return seen.editor && seen.rules.length === 2 && seen;
    });
    assert.deepEqual(reopened.rules, ['*.travel.example', 'notes.exe']);
    await client.end(false);
  } catch (error) {
    await client.end(true);
    throw error;
  } finally {
    running.kill();
    rmSync(windows, { recursive: true, force: true });
  }
});
