import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

// A screen's style sheet arrives with the module that imports it, and screens load one by one: a module that uses
// the classes of a sheet must reach that sheet through its own imports, not through a screen that happened to
// load it first.
const root = resolve(__dirname, '..');

function sourceFiles(dir: string, pattern = /\.(ts|tsx)$/): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sourceFiles(path, pattern);
    return pattern.test(name) && !/\.test\.(ts|tsx)$/.test(name) ? [path] : [];
  });
}

const STATIC_IMPORT = /^\s*import\s+(?:[^'"]*?\s+from\s+)?['"](\.[^'"]+)['"]/gm;

function resolveImport(from: string, specifier: string): string | null {
  const base = resolve(dirname(from), specifier);
  for (const candidate of [base, `${base}.ts`, `${base}.tsx`, join(base, 'index.ts'), join(base, 'index.tsx')]) {
    try {
      if (statSync(candidate).isFile()) return candidate;
    } catch {
      // not this one
    }
  }
  return null;
}

const importsOf = new Map<string, string[]>();
function staticImports(file: string): string[] {
  let found = importsOf.get(file);
  if (!found) {
    const source = readFileSync(file, 'utf8');
    found = [...source.matchAll(STATIC_IMPORT)].flatMap((match) => resolveImport(file, match[1]!) ?? []);
    importsOf.set(file, found);
  }
  return found;
}

function reachable(file: string): Set<string> {
  const seen = new Set<string>();
  const walk = (at: string) => {
    if (seen.has(at)) return;
    seen.add(at);
    if (/\.(ts|tsx)$/.test(at)) for (const next of staticImports(at)) walk(next);
  };
  walk(file);
  return seen;
}

/** The class blocks ("scene-card" of "scene-card__title" and "scene-card--action") a sheet defines. */
function blocks(sheet: string): Set<string> {
  const css = readFileSync(sheet, 'utf8').replace(/\/\*[\s\S]*?\*\//g, '');
  return new Set([...css.matchAll(/\.([a-z][a-z0-9-]*?)(?:__|--|[^a-z0-9_-])/g)].map((match) => match[1]!));
}

/** The sheets that `sheet` pulls in with @import, itself included. */
function sheetGraph(sheet: string): string[] {
  const css = readFileSync(sheet, 'utf8');
  const imported = [...css.matchAll(/@import\s+['"](\.[^'"]+)['"]/g)].map((match) => resolve(dirname(sheet), match[1]!));
  return [sheet, ...imported.flatMap(sheetGraph)];
}

const DYNAMIC_IMPORT = /import\(\s*['"](\.[^'"]+)['"]\s*\)/g;

describe('the screens’ style sheets', () => {
  it('arrive with every lazily loaded part that uses their classes', () => {
    const entry = join(root, 'main.tsx');
    // The page's own sheets apply everywhere; a module's sheet applies once a part that imports it has loaded.
    const always = reachable(entry);
    const globalSheets = new Set([...always].filter((path) => path.endsWith('.css')).flatMap(sheetGraph));
    // Every sheet of the source, also one that nothing imports: its classes must not show before it arrives.
    const sheets = sourceFiles(root, /\.css$/);
    const owner = new Map<string, string | null>();
    for (const sheet of globalSheets) for (const block of blocks(sheet)) owner.set(block, null);
    for (const sheet of sheets.filter((path) => !globalSheets.has(path))) {
      for (const block of blocks(sheet)) owner.set(block, owner.has(block) && owner.get(block) !== sheet ? null : sheet);
    }
    const needs = (file: string) => {
      const tokens = [...readFileSync(file, 'utf8').matchAll(/['"`]([^'"`\n]*)['"`]/g)].flatMap((match) => match[1]!.split(/\s+/));
      return new Set(tokens.flatMap((token) => owner.get(token.split(/__|--/)[0]!) ?? []));
    };
    // Each lazily loaded part, with everything loaded by the time it shows: the page, the parts on the way to it
    // and its own static imports.
    const missing = new Set<string>();
    const visit = (part: string, loaded: Set<string>) => {
      const own = reachable(part);
      const now = new Set([...loaded, ...own]);
      // The views name classes; a plain module's quoted words ("tray-panel", a window's label) are no classes.
      for (const file of own) {
        if (!file.endsWith('.tsx')) continue;
        for (const sheet of needs(file)) if (!now.has(sheet)) missing.add(`${relative(root, file)} uses ${relative(root, sheet)}`);
      }
      for (const file of own) {
        if (!/\.(ts|tsx)$/.test(file)) continue;
        for (const match of readFileSync(file, 'utf8').matchAll(DYNAMIC_IMPORT)) {
          const target = resolveImport(file, match[1]!);
          if (target && !loaded.has(target) && /\.(ts|tsx)$/.test(target)) visit(target, now);
        }
      }
    };
    visit(entry, new Set());
    expect(sheets.length).toBeGreaterThan(3);
    expect([...missing].sort()).toEqual([]);
  });
});
