/* global console */
// Prints what the first paint costs: the JavaScript and CSS that dist/index.html loads, each brotli-compressed
// as the embedded assets are, summed against the 200 KB aim. A figure for the build's log, never a failure.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';

const AIM_BYTES = 200 * 1024;
const dist = join(import.meta.dirname, '..', 'dist');
const html = readFileSync(join(dist, 'index.html'), 'utf8');
const entries = [...html.matchAll(/<(?:script|link)\b[^>]*?(?:src|href)="\.?\/?([^"]+\.(?:js|css))"/g)].map((match) => match[1]);
// A script's static imports load with it; its dynamic imports (the lazy routes) do not.
const assets = [];
const visit = (asset) => {
  if (assets.includes(asset)) return;
  assets.push(asset);
  if (!asset.endsWith('.js')) return;
  const code = readFileSync(join(dist, asset), 'utf8');
  for (const match of code.matchAll(/(?:^|[;}\s])import\s*(?:[\w$*{}\s,]+from\s*)?["']\.\/([^"']+\.js)["']/g))
    visit(join(asset, '..', match[1]));
};
entries.forEach(visit);
const brotli = (asset) => brotliCompressSync(readFileSync(join(dist, asset)), { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
const sum = (list) => list.reduce((total, asset) => total + brotli(asset), 0);
const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;
const initial = sum(assets);
console.log(`initial load: ${kb(initial)} brotli of the ${kb(AIM_BYTES)} aim (${assets.length} files)`);
// The main window's boot imports its view at once: the entry's dynamic imports, less the tray panel's view
// and the four languages that load only when chosen.
const LATER = /^assets\/(panel|es|pt|fr|de)-/;
const before = assets.length;
for (const entry of entries.filter((asset) => asset.endsWith('.js'))) {
  for (const match of readFileSync(join(dist, entry), 'utf8').matchAll(/import\(["']\.\/([^"']+\.js)["']\)/g)) {
    const chunk = join(entry, '..', match[1]);
    if (!LATER.test(chunk)) visit(chunk);
  }
}
const cssOf = readdirSync(join(dist, 'assets'))
  .filter((name) => /^App-.*\.css$/.test(name))
  .map((name) => `assets/${name}`);
const started = sum([...assets, ...cssOf.filter((css) => !assets.includes(css))]);
console.log(`initial load: the main window's start ${kb(started)} brotli (${assets.length - before} more files)`);
