// What the main window's start really fetches (a benchmark, not a test): the real client under WebKitWebDriver,
// once on the sign-in screen and once, after signing in to the dev engine's demo account, reloaded onto home. Each
// time it lists the scripts and style sheets the page took in (its own, and each one that the bundler's loader
// added for a dynamic import as the boot ran) up to its first screen shown, with their brotli size as embedded,
// beside the 150 KB aim, and apart from them those that came right after; the build's own figure (`initial load:`
// in its log) should match. Run it after a build of the client:
//   scripts/with-display env ROAD_APP=build/src/ortavo ROAD_ENGINE=build/tools/dev-engine/ortavo-dev-engine \
//     node tests/bench/initial_fetches.mjs
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';
import { startClient, until, sleep } from '../e2e/client_run.mjs';

const dist = join(import.meta.dirname, '..', '..', 'web', 'apps', 'desktop', 'dist');
const AIM = 150 * 1024;
const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;
const brotli = (path) => brotliCompressSync(readFileSync(join(dist, path)), { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;

// Every script and sheet the document holds: the page's own tags, and the module preloads and sheets that the
// loader adds for each dynamic import (with the imported chunk itself) at the moment the import runs.
const FETCHED = `
  const paths = [...document.querySelectorAll('script[src], link[rel="modulepreload"][href], link[rel="stylesheet"][href]')]
    .map((element) => new URL(element.getAttribute('src') ?? element.getAttribute('href'), location.href).pathname);
  // The page's own timeline: module scripts run between the parse's end and DOMContentLoaded, so that stretch
  // holds the entry's first task (its evaluation up to its first wait).
  const [navigation] = performance.getEntriesByType('navigation');
  const paint = performance.getEntriesByType('paint').find((entry) => entry.name === 'first-contentful-paint');
  // The page marks its first screen shown with the number of these it held then; the loader only appends them.
  const shown = performance.getEntriesByName('ortavo.first-screen')[0];
  const timeline = navigation && {
    interactive: navigation.domInteractive,
    entryTask: navigation.domContentLoadedEventStart - navigation.domInteractive,
    loaded: navigation.loadEventEnd,
    firstContentfulPaint: paint ? paint.startTime : null,
    firstScreen: shown ? shown.startTime : null,
  };
  return {
    paths: [...new Set(paths)],
    shownWith: shown ? new Set(paths.slice(0, shown.detail.fetched)).size : null,
    language: document.documentElement.lang,
    longTasks: (PerformanceObserver.supportedEntryTypes ?? []).includes('longtask'),
    timeline: timeline ?? null,
  };
`;

// The page reports no long tasks, so the benchmark watches for them: a message the page posts to itself comes back
// only between two tasks, so the longest wait for it is the longest task (with the rendering it held up), from the
// moment the driver could first reach the page until 3 s after its first screen was shown. The page loads and runs
// before that moment are not seen.
const WATCH = `
  if (!window.__ortavoLongest) {
    const longest = (window.__ortavoLongest = { from: performance.now(), at: null, ms: 0, done: false });
    const channel = new MessageChannel();
    let last = performance.now();
    channel.port1.onmessage = () => {
      const now = performance.now();
      if (now - last > longest.ms) Object.assign(longest, { at: last, ms: now - last });
      last = now;
      const shown = performance.getEntriesByName('ortavo.first-screen')[0];
      if (shown && now > shown.startTime + 3000) longest.done = true;
      else channel.port2.postMessage(null);
    };
    channel.port2.postMessage(null);
  }
  return true;
`;
const LONGEST_AIM_MS = 50;

async function face(client, label) {
  // The loads that the boot and the first screen start come within a moment of each other; wait until the list
  // stays the same for a second.
  let previous = '';
  let fetched = null;
  for (let still = 0; still < 4;) {
    await sleep(250);
    fetched = await client.run(FETCHED);
    const now = fetched.paths.join(' ');
    still = now === previous ? still + 1 : 0;
    previous = now;
  }
  const scripts = (paths) => paths.map((path) => path.replace(/^\//, '')).filter((path) => /\.(js|css)$/.test(path));
  const shownWith = fetched.shownWith ?? fetched.paths.length;
  const list = (heading, files) => {
    const sizes = files.map((file) => [file, brotli(file)]).sort((a, b) => b[1] - a[1]);
    const total = sizes.reduce((sum, [, size]) => sum + size, 0);
    console.log(heading(total, files.length));
    for (const [file, size] of sizes) console.log(`  ${kb(size).padStart(9)}  ${file}`);
  };
  // The page loads the texts of the language it shows, so the build's figure to compare is that language's.
  list(
    (total, count) =>
      `fetched at start on the ${label} screen in ${fetched.language}: ${kb(total)} brotli of the ${kb(AIM)} aim (${count} files)` +
      (fetched.shownWith === null ? ' (the page marked no first screen shown)' : ''),
    scripts(fetched.paths.slice(0, shownWith)),
  );
  const after = scripts(fetched.paths.slice(shownWith));
  if (after.length > 0) list((total, count) => `  right after it was shown: ${kb(total)} more (${count} files)`, after);
  const ms = (value) => (value === null || value === undefined ? 'unknown' : `${Math.round(value)} ms`);
  const line = fetched.timeline;
  if (line) {
    console.log(
      `  timeline: parsed at ${ms(line.interactive)}, the entry's first task ${ms(line.entryTask)}, first contentful paint ` +
        `${ms(line.firstContentfulPaint)}, first screen shown at ${ms(line.firstScreen)}, load done at ${ms(line.loaded)}`,
    );
  }
  await until('the watch of the start', () => client.run('return window.__ortavoLongest.done'));
  const longest = await client.run('return window.__ortavoLongest');
  const seen = fetched.longTasks ? '' : ' (the web view reports no long tasks: the longest seen between two of its tasks)';
  console.log(
    `  longest task from ${ms(longest.from)} to 3 s after the first screen: ${ms(longest.ms)} at ${ms(longest.at)}, ` +
      `of the ${LONGEST_AIM_MS} ms aim${seen}`,
  );
}

const client = await startClient({ trayHost: false });
try {
  const run = (script) => client.run(script);
  await until('the page', () => run(WATCH).catch(() => false));
  await until('the sign-in screen', () => run(`return document.querySelector('[data-testid="auth"]') !== null`));
  await face(client, 'sign-in');

  await client.type('[data-testid="auth.email"]', 'demo@ortavo.test');
  await client.type('[data-testid="auth.password"]', 'ortavo-demo');
  await client.click('[data-testid="auth.submit"]');
  await until('the home screen', () => run(`return document.querySelector('[data-testid="home"]') !== null`));
  // A fresh page load on home: the session is the engine's, so the page starts signed in.
  await run('location.reload(); return true;');
  await until('the reloaded page', () => run(WATCH).catch(() => false));
  await until('the home screen after the reload', () =>
    run(`return document.querySelector('[data-testid="home"]') !== null`).catch(() => false),
  );
  await face(client, 'home');
  await client.end(false);
} catch (error) {
  console.error(error);
  await client.end(true);
  process.exitCode = 1;
}
