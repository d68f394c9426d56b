// Idle cost of the real client's faces (a benchmark, not a test): CPU and wake-ups of the whole process tree (the
// interface process, its web and network processes, the notice agent) while the window is left alone on each face:
// sign-in, home disconnected, home connected, the locations list connected, and with the tray panel open, over the
// main window and with the main window closed to the tray.
// WebKitWebDriver only brings the client to each face and then sends nothing. Run it through idle_wakes.sh, which
// also measures the yardstick (a bare web view) the same way; on its own:
//   scripts/with-display env ROAD_APP=build/src/ortavo ROAD_ENGINE=build/tools/dev-engine/ortavo-dev-engine \
//     ROAD_X11=build/tests/road_x11 ROAD_TRAYER=$(command -v trayer) node tests/bench/idle_faces.mjs [SECONDS] [SETTLE]
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startClient, until, sleep } from '../e2e/client_run.mjs';
import { treeSample, report } from './process_tree.mjs';

const window = Number(process.argv[2] ?? 20);
const settle = Number(process.argv[3] ?? 8);
const theme = process.env.IDLE_THEME ?? null;

const face = async (client, label) => {
  const pid = Number(readFileSync(join(client.root, 'pid'), 'utf8'));
  await sleep(settle * 1000);
  const before = treeSample(pid);
  await sleep(window * 1000);
  report(`${label}${theme ? ` (${theme} theme)` : ''}`, before, treeSample(pid), window);
};

const client = await startClient({
  trayHost: true,
  gtkSettings: theme ? [`gtk-application-prefer-dark-theme=${theme === 'dark' ? 1 : 0}`] : null,
});
try {
  const run = (script) => client.run(script);
  await until('the sign-in screen', () => run(`return document.querySelector('[data-testid="auth"]') !== null`));
  if (theme) await run(`document.documentElement.dataset.theme = '${theme}'; return true;`);
  await face(client, 'sign-in');

  await client.type('[data-testid="auth.email"]', 'demo@ortavo.test');
  await client.type('[data-testid="auth.password"]', 'ortavo-demo');
  await client.click('[data-testid="auth.submit"]');
  const phase = () => run(`return document.querySelector('[data-testid="home"]')?.dataset.phase ?? null`);
  await until('the home screen', async () => (await phase()) === 'disconnected');
  await face(client, 'home disconnected');

  await client.click('[data-testid="home.connect"]');
  await until('the connection', async () => (await phase()) === 'connected');
  await face(client, 'home connected');

  // Every location card carries a map with a pin on it.
  await client.click('[data-testid="tab.locations"]');
  await until('the locations list', () => run(`return document.querySelector('.ov-map-ground__pin') !== null`));
  await face(client, 'locations connected');
  await client.click('[data-testid="tab.home"]');
  await until('the home screen again', () => run(`return document.querySelector('[data-testid="home"]') !== null`));

  // The tray panel opens on a click on the tray icon: the window the tray host's window "panel" embeds, wherever
  // the host placed it along its width. The pointer leaves it at once, so that no tooltip stays up meanwhile.
  const panel = execFileSync('xdotool', ['search', '--name', '^panel$'], { encoding: 'utf8' }).trim().split('\n')[0];
  const icon = execFileSync('xwininfo', ['-tree', '-id', panel], { encoding: 'utf8' })
    .split('\n')
    .map((line) => /\s(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)/.exec(line))
    .find((match) => match && Number(match[1]) > 1 && Number(match[2]) > 1);
  if (!icon) throw new Error('no tray icon in the tray host');
  const [width, height, x, y] = icon.slice(1).map(Number);
  // The main window and the panel are both named after the product; xdotool finds none at all as a failure.
  const shown = () => {
    try {
      return execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Ortavo$'], { encoding: 'utf8' }).trim().split('\n');
    } catch {
      return [];
    }
  };
  const [main] = shown();
  execFileSync('xdotool', ['mousemove', String(x + width / 2), String(y + height / 2), 'click', '3', 'mousemove', '0', '0']);
  await until('the tray panel', () => shown().length > 1);
  await face(client, 'tray panel open over the main window');
  // Mostly the panel is opened while the main window is closed to the tray (as after a start at login): the
  // main window's close button hides it, and the panel stays. (Pressed from the page: the driver's own click
  // waits for the next frame of a window that is now hidden.)
  await run(`document.querySelector('.ov-title-bar__button--close').click(); return null;`);
  await until('the main window in the tray', () => {
    const windows = shown();
    return windows.length === 1 && windows[0] !== main;
  });
  await face(client, 'tray panel open, the main window in the tray');
  await client.end(false);
} catch (error) {
  console.error(error);
  await client.end(true);
  process.exitCode = 1;
}
