// Smoke test of WebDriver automation: WebKitWebDriver starts the shell executable, finds an element, runs a
// script in the page and takes a screenshot.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { freePort, privateHome, webdriver } from './webdriver_client.mjs';

const app = process.env.SHELL_E2E_APP;

async function waitForDriver(base, driver) {
  for (let attempt = 0; attempt < 200; attempt++) {
    if (driver.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${driver.exitCode}`);
    try {
      const status = await webdriver(base, 'GET', '/status');
      if (status.ready) return;
    } catch {
      // not listening yet
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error('WebKitWebDriver did not come up');
}

test('WebDriver drives the shell: element, script, screenshot', { timeout: 120000 }, async () => {
  assert.ok(app, 'SHELL_E2E_APP names the shell executable');
  const port = await freePort();
  const home = mkdtempSync(join(tmpdir(), 'ortavo-shell-e2e-'));
  // A process group of its own, with no handle on the test's output: the browser it starts must not outlive the
  // test holding the output open (the runner would wait for it to the time-out).
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
    stdio: 'ignore',
    detached: true,
    env: { ...process.env, ORTAVO_TEST_AUTOMATION: '1', ...privateHome(home) },
  });
  const exited = new Promise((resolve) => driver.once('exit', resolve));
  const base = `http://127.0.0.1:${port}`;
  let session;
  try {
    await waitForDriver(base, driver);
    const created = await webdriver(base, 'POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: app, args: ['--automation'] } } },
    });
    session = created.sessionId;
    assert.ok(session);

    // The page is ours, served from memory on the application's origin.
    let url = '';
    for (let attempt = 0; attempt < 100 && !url.startsWith('ortavo-app://localhost/'); attempt++) {
      url = await webdriver(base, 'GET', `/session/${session}/url`);
      if (!url.startsWith('ortavo-app://')) await new Promise((resolve) => setTimeout(resolve, 50));
    }
    assert.equal(url, 'ortavo-app://localhost/index.html');

    const element = await webdriver(base, 'POST', `/session/${session}/element`, {
      using: 'css selector',
      value: '#greeting',
    });
    const elementId = Object.values(element)[0];
    assert.equal(await webdriver(base, 'GET', `/session/${session}/element/${elementId}/text`), 'Hello from the shell');

    const label = await webdriver(base, 'POST', `/session/${session}/execute/sync`, {
      script: 'return window.__ORTAVO__.metadata.windowLabel;',
      args: [],
    });
    assert.equal(label, 'main');

    const screenshot = Buffer.from(await webdriver(base, 'GET', `/session/${session}/screenshot`), 'base64');
    assert.deepEqual([...screenshot.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    assert.ok(screenshot.length > 100);
  } finally {
    if (session) await webdriver(base, 'DELETE', `/session/${session}`).catch(() => {});
    const group = (signal) => {
      try {
        process.kill(-driver.pid, signal);
      } catch {
        // already gone
      }
    };
    group('SIGTERM');
    const late = setTimeout(() => group('SIGKILL'), 3000);
    await exited;
    clearTimeout(late);
    group('SIGKILL');
    rmSync(home, { recursive: true, force: true, maxRetries: 10 });
  }
});
