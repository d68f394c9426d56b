/* global console */
// Prints what the main window's start fetches: the JavaScript and CSS of a real page load up to its first screen
// shown, each brotli-compressed as the embedded assets are, against the 150 KB aim, and apart from it what loads
// right after. A page load fetches the page's own script and style sheet, everything they import, and then what the
// boot imports as it runs: the entry's dynamic imports (aside from what it imports for later) and the first screen's
// lazy parts, each with the chunks and style sheets the bundler preloads for it. The graph is the bundler's own
// manifest, which this script takes out of dist/ again, so that it is not embedded. A figure for the build's log,
// never a failure.
import { readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';

const AIM_BYTES = 150 * 1024;
const dist = join(import.meta.dirname, '..', 'dist');
const manifest = JSON.parse(readFileSync(join(dist, '.vite', 'manifest.json'), 'utf8'));
rmSync(join(dist, '.vite'), { recursive: true, force: true });

// What the entry imports for later: the tray panel's view, each language but the one the window starts in
// (English, which the store shows until the stored settings name another), and each feature's texts that load
// with its screens.
const LANGUAGES = ['en'];
const languageOf = (key) => /^src\/i18n\/catalogues\/(\w+)\.ts$/.exec(key)?.[1];
const later = (key) =>
  key === 'src/tray/panel.tsx' || languageOf(key) !== undefined || /^src\/i18n\/catalogues\/[\w-]+\/screens\.ts$/.test(key);
// The first screens with the lazy parts each one renders at once; none of the effect modules loads before either is
// shown (the loads the engine link asks for are held from the start). Right after home is shown, its globe and the
// support chat's effects load, as the chat connects at sign-in (as a recorded load of the real client lists them:
// tests/bench/initial_fetches.mjs).
const FACES = {
  'sign-in': { first: ['src/screens/sign-in/SignInScreen.tsx'], after: [] },
  home: { first: ['src/screens/home/HomeScreen.tsx'], after: ['src/screens/home/HomeGlobe.tsx', 'src/store/effects/support.ts'] },
};

// A source's chunk is listed under its path, unless the bundler made the chunk a shared one (another lazy part
// imports from it): then under the chunk's own name. A part that cannot be found would make the figure too low.
function keyOf(source) {
  if (manifest[source]) return source;
  const name = source.replace(/^.*\//, '').replace(/\.[^.]+$/, '');
  const shared = Object.keys(manifest).filter((key) => key.startsWith('_') && manifest[key].isDynamicEntry && manifest[key].name === name);
  if (shared.length !== 1) throw new Error(`initial load: no chunk for ${source}`);
  return shared[0];
}

/** The files that loading the chunk `key` fetches: its own, its static imports' and its style sheets. */
function load(key, files) {
  const chunk = manifest[key];
  if (!chunk || files.has(chunk.file)) return;
  files.add(chunk.file);
  for (const css of chunk.css ?? []) files.add(css);
  for (const imported of chunk.imports ?? []) load(imported, files);
}

const brotli = (file) => brotliCompressSync(readFileSync(join(dist, file)), { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;
const measure = (files) => [...files].filter((file) => /\.(js|css)$/.test(file)).reduce((total, file) => total + brotli(file), 0);

const page = new Set();
load('index.html', page);
console.log(`initial load: the page itself ${kb(measure(page))} brotli (${page.size} files)`);
// The entry's dynamic imports, wherever in the page's own chunks the bundler put the code that makes them.
const pageChunks = Object.keys(manifest).filter((key) => page.has(manifest[key].file));
const dynamic = [...new Set(pageChunks.flatMap((key) => manifest[key].dynamicImports ?? []))];
for (const language of LANGUAGES) {
  const started = new Set(page);
  for (const key of dynamic) if (!later(key) || languageOf(key) === language) load(key, started);
  if (!dynamic.includes(`src/i18n/catalogues/${language}.ts`)) throw new Error(`initial load: no chunk for the language ${language}`);
  for (const [face, { first, after }] of Object.entries(FACES)) {
    const files = new Set(started);
    for (const part of first) load(keyOf(part), files);
    const bytes = measure(files);
    const then = new Set(files);
    for (const part of after) load(keyOf(part), then);
    const afterwards = new Set([...then].filter((file) => !files.has(file)));
    const right = afterwards.size > 0 ? `; right after it is shown ${kb(measure(afterwards))} more (${afterwards.size} files)` : '';
    console.log(
      `initial load: the main window's start on the ${face} screen in ${language} ${kb(bytes)} brotli of the ${kb(AIM_BYTES)} aim (${files.size} files)${right}`,
    );
  }
}
