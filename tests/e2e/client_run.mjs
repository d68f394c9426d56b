// One run of the real client under WebKitWebDriver for the end-to-end tests: its private folders, a tray host
// (unless told not to), the dev engine (playing a script, or in its demo mode), the driver and a session.
import { spawn, execFileSync } from 'node:child_process';
import {
  mkdtempSync,
  mkdirSync,
  writeFileSync,
  readFileSync,
  readdirSync,
  existsSync,
  rmSync,
  chmodSync,
  openSync,
  closeSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { freePort, privateHome, webdriver } from './webdriver_client.mjs';

const { ROAD_APP: app, ROAD_ENGINE: engine, ROAD_X11: x11, ROAD_TRAYER: trayer } = process.env;

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls until `probe` answers something truthy; the limit is only a safety net.
export async function until(what, probe, limit = 30000) {
  const end = Date.now() + limit;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

// The processes that run with the data folder `root`: the client, its web processes and the notice agent it
// starts (which outlives it by design), the driver and a second launch.
const processesOf = (root) =>
  readdirSync('/proc').filter((pid) => {
    try {
      return pid !== String(process.pid) && readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`APPDATA=${root}`);
    } catch {
      return false;
    }
  });
const noticeAgents = (root) =>
  processesOf(root).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[1] === '--notice-agent';
    } catch {
      return false;
    }
  });

// Starts the engine with `script`, or in its demo mode when there is none (then `data` may replace its sample data);
// with `supportServer` the support stand-in too, which the demo engine then hands out. `environment` adds to or
// replaces the client's environment (its locale, for one). `gtkSettings` are lines of the GTK settings file under
// the private config folder ("gtk-enable-animations=0" is the desktop's reduced motion, which the web view reports
// to the page).
export async function startClient({
  script = null,
  trayHost = true,
  supportServer = false,
  gtkSettings = null,
  data = null,
  environment = {},
} = {}) {
  const root = mkdtempSync(join(tmpdir(), 'ortavo-road-'));
  // The registry stand-in and the desktop's autostart entry live under the config folder, the single-instance
  // socket in the runtime folder, the web views' caches and data in the cache and data folders.
  const home = privateHome(root);
  if (gtkSettings) {
    mkdirSync(join(root, 'gtk-3.0'));
    writeFileSync(join(root, 'gtk-3.0', 'settings.ini'), `[Settings]\n${gtkSettings.join('\n')}\n`);
  }
  const pipes = join(root, 'pipe');
  const exitFile = join(root, 'exit-code');
  const pidFile = join(root, 'pid');
  const logFile = join(root, 'client.log');
  const engineArgs = ['--socket-dir', pipes];
  if (script) {
    const scriptFile = join(root, 'engine.json');
    writeFileSync(scriptFile, JSON.stringify(script));
    engineArgs.push('--script', scriptFile);
  } else {
    engineArgs.push('--demo');
    if (data) {
      const dataFile = join(root, 'engine-data.json');
      writeFileSync(dataFile, JSON.stringify(data));
      engineArgs.push('--data', dataFile);
    }
  }
  // WebKitWebDriver starts the browser itself; the wrapper tells the test its process id and exit code, since
  // the client outlives the session (closing its window only hides it).
  const wrapper = join(root, 'ortavo.sh');
  writeFileSync(wrapper, `#!/bin/sh\n"$ROAD_APP" "$@" &\necho $! > "$ROAD_PID_FILE"\nwait $!\necho $? > "$ROAD_EXIT_FILE"\n`);
  chmodSync(wrapper, 0o755);

  const children = [];
  // The driver and the client write here, not to the test runner's pipes, which a lingering client would hold.
  const log = openSync(logFile, 'w');
  let cleaned = false;
  const cleanup = async () => {
    // Once only: a failure in a test's own end comes back here through its catch.
    if (cleaned) return;
    cleaned = true;
    if (existsSync(pidFile) && !existsSync(exitFile)) {
      try {
        process.kill(Number(readFileSync(pidFile, 'utf8')), 'SIGKILL');
      } catch {
        // already gone
      }
    }
    for (const child of children.reverse()) if (child.exitCode === null) child.kill();
    // Every process of this run ends before its folder goes: a web process still writing its shader cache
    // would refill the folder while it is removed.
    await until(
      'the processes of the run to end',
      () => {
        const left = processesOf(root);
        for (const pid of left) {
          try {
            process.kill(Number(pid), 'SIGKILL');
          } catch {
            // ended between the listing and the kill
          }
        }
        return left.length === 0;
      },
      10000,
    ).catch(() => {});
    closeSync(log);
    rmSync(root, { recursive: true, force: true, maxRetries: 10 });
  };
  try {
    // With a tray host the tray icon exists, so closing the main window hides it instead of minimizing it.
    if (trayHost) {
      const tray = spawn(trayer, ['--edge', 'bottom', '--align', 'right', '--width', '10', '--height', '24'], {
        stdio: 'ignore',
      });
      children.push(tray);
      await until('the tray host', () => execFileSync(x11, ['state', 'panel'], { encoding: 'utf8' }).trim() === 'viewable');
    }
    let support = null;
    if (supportServer) {
      const { startStandIn } = await import('../../tools/support-server/harness.mjs');
      support = await startStandIn({ agentDelayMs: 300 });
      children.push({ exitCode: null, kill: () => void support.stop() });
    }
    const dev = spawn(engine, engineArgs, {
      stdio: ['ignore', 'pipe', 'inherit'],
      env: support ? { ...process.env, ORTAVO_SUPPORT_CONTROL: support.controlPath } : process.env,
    });
    children.push(dev);
    await new Promise((resolve, reject) => {
      dev.stdout.on('data', (chunk) => String(chunk).includes('listening on') && resolve());
      dev.on('exit', (code) => reject(new Error(`the dev engine ended with ${code}`)));
    });

    const port = await freePort();
    const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
      stdio: ['ignore', log, log],
      env: {
        ...process.env,
        ORTAVO_TEST_AUTOMATION: '1',
        // The page's console goes to the log, where a failed boot leaves its error.
        ORTAVO_SHELL_CONSOLE: '1',
        ORTAVO_PIPE_DIR: pipes,
        APPDATA: root,
        ...home,
        ROAD_APP: app,
        ROAD_EXIT_FILE: exitFile,
        ROAD_PID_FILE: pidFile,
        // The one port on the network the client's web views may reach: the stand-in's.
        ...(support ? { ORTAVO_SUPPORT_STAND_IN_PORT: new URL(support.origin).port } : {}),
        ...environment,
      },
    });
    children.push(driver);
    const base = `http://127.0.0.1:${port}`;
    await until('WebKitWebDriver', async () => {
      if (driver.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${driver.exitCode}`);
      try {
        return (await webdriver(base, 'GET', '/status')).ready;
      } catch {
        return false;
      }
    });
    const created = await webdriver(base, 'POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: wrapper, args: ['--automation'] } } },
    });
    const session = `/session/${created.sessionId}`;
    const run = (script, args = []) => webdriver(base, 'POST', `${session}/execute/sync`, { script, args });
    // The page's promise settles through the driver's callback, always with a value (never a throw).
    const call = (body, args = []) =>
      webdriver(base, 'POST', `${session}/execute/async`, {
        script: `const done = arguments[arguments.length - 1];
                 (async () => { ${body} })().then((value) => done({ value }), (error) => done({ error }));`,
        args,
      });
    // A person's hands: the element that `selector` finds, typed into or clicked as the driver's input does.
    // The driver hands out an element as an object whose one member holds its id.
    const element = async (selector) =>
      Object.values(await webdriver(base, 'POST', `${session}/element`, { using: 'css selector', value: selector }))[0];
    const type = async (selector, text) => webdriver(base, 'POST', `${session}/element/${await element(selector)}/value`, { text });
    const click = async (selector) => webdriver(base, 'POST', `${session}/element/${await element(selector)}/click`, {});
    // What the element shows on screen, as PNG bytes.
    const elementShot = async (selector) =>
      Buffer.from(await webdriver(base, 'GET', `${session}/element/${await element(selector)}/screenshot`), 'base64');
    // A mouse drag from one point of the viewport to another, in `steps` moves.
    const drag = async (from, to, steps = 8) => {
      const moves = Array.from({ length: steps }, (_, i) => ({
        type: 'pointerMove',
        duration: 16,
        x: Math.round(from.x + ((to.x - from.x) * (i + 1)) / steps),
        y: Math.round(from.y + ((to.y - from.y) * (i + 1)) / steps),
      }));
      await webdriver(base, 'POST', `${session}/actions`, {
        actions: [
          {
            type: 'pointer',
            id: 'mouse',
            parameters: { pointerType: 'mouse' },
            actions: [
              { type: 'pointerMove', duration: 0, ...from },
              { type: 'pointerDown', button: 0 },
              ...moves,
              { type: 'pointerUp', button: 0 },
            ],
          },
        ],
      });
    };
    // What the window shows, as a PNG file, and the window's outer size.
    const screenshot = async (file) => writeFileSync(file, Buffer.from(await webdriver(base, 'GET', `${session}/screenshot`), 'base64'));
    const resize = (width, height) => webdriver(base, 'POST', `${session}/window/rect`, { width, height });
    const end = async (failed) => {
      await webdriver(base, 'DELETE', session).catch(() => {});
      if (failed) console.error(readFileSync(logFile, 'utf8'));
      await cleanup();
    };
    // A new installation opens under the launch reveal for its first seconds; the tests start past it: marked
    // seen, and one already showing ended by a key, as a person would.
    await until('the interface page', () =>
      run(`if (!location.protocol.startsWith('ortavo-app')) return false;
           localStorage.setItem('ortavo.launch.reveal.seen.v2', '1');
           document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Shift' }));
           return true;`).catch(() => false),
    );
    return {
      run,
      call,
      type,
      click,
      screenshot,
      elementShot,
      drag,
      resize,
      end,
      root,
      // The environment of the client's own folders, for a second launch of it.
      environment: { ORTAVO_PIPE_DIR: pipes, APPDATA: root, ...home },
      support,
      // For driving more than one window: the driver's address and this session's path.
      session: async () => ({ base, path: session }),
      log: () => readFileSync(logFile, 'utf8'),
      // The interface process's id, once the wrapper has started it.
      pid: () => (existsSync(pidFile) ? Number(readFileSync(pidFile, 'utf8')) : null),
      exitCode: () => existsSync(exitFile) && readFileSync(exitFile, 'utf8').trim(),
      noticeAgents: () => noticeAgents(root),
    };
  } catch (error) {
    await cleanup();
    throw error;
  }
}
