import type { Rollup } from 'vite';
import { describe, expect, it } from 'vitest';
import { startChunks } from '../scripts/start-chunk';

// A page in small: the entry with its text layer; the store and the boot, which the main window's start imports;
// a slice that a lazy screen imports as well; a helper that the tray panel uses too; the design barrel the shell and
// the panel import from.
const GRAPH: Readonly<Record<string, readonly string[]>> = {
  '/p/src/main.tsx': ['/p/src/boot/entry.ts'],
  '/p/src/boot/entry.ts': ['/p/src/i18n/index.ts'],
  '/p/src/i18n/index.ts': [],
  '/p/src/store/app-store.ts': ['/p/src/store/root-reducer.ts', '/p/src/i18n/index.ts'],
  '/p/src/store/root-reducer.ts': ['/p/src/store/slices/proxies.ts', '/p/src/host/rates.ts'],
  '/p/src/store/slices/proxies.ts': [],
  '/p/src/boot/index.ts': ['/p/src/boot/boot.ts'],
  '/p/src/boot/boot.ts': ['/p/src/store/slices/proxies.ts'],
  '/p/src/host/rates.ts': [],
  '/p/src/tray/panel.tsx': ['/p/src/host/rates.ts', '/p/src/design/index.ts'],
  '/p/src/design/index.ts': [],
  '/p/src/screens/proxies/ProxyList.tsx': ['/p/src/store/slices/proxies.ts', '/p/src/design/index.ts'],
};

const meta: Rollup.ManualChunkMeta = {
  getModuleIds: () => Object.keys(GRAPH)[Symbol.iterator](),
  getModuleInfo: (id) => (id in GRAPH ? ({ id, importedIds: GRAPH[id] } as unknown as Rollup.ModuleInfo) : null),
};

describe('the main window start chunk', () => {
  it.each([
    ['the entry itself stays the entry', '/p/src/main.tsx', undefined],
    ['what the entry reaches is the page', '/p/src/boot/entry.ts', 'page'],
    ['what the entry and the store both reach is the page', '/p/src/i18n/index.ts', 'page'],
    ['the store is the start', '/p/src/store/app-store.ts', 'start'],
    ['the boot is the start', '/p/src/boot/boot.ts', 'start'],
    ['a slice that a lazy screen imports too is the start', '/p/src/store/slices/proxies.ts', 'start'],
    ['what the store and the tray panel reach is shared', '/p/src/host/rates.ts', 'shared'],
    ['the tray panel itself is left to the bundler', '/p/src/tray/panel.tsx', undefined],
    ['what only the panel and lazy screens reach is left to the bundler', '/p/src/design/index.ts', undefined],
    ['a lazy screen is left to the bundler', '/p/src/screens/proxies/ProxyList.tsx', undefined],
  ])('%s', (_case, id, chunk) => {
    expect(startChunks()(id, meta)).toBe(chunk);
  });

  it('refuses a graph without the store, rather than place nothing', () => {
    const without: Rollup.ManualChunkMeta = {
      ...meta,
      getModuleIds: () => ['/p/src/main.tsx', '/p/src/tray/panel.tsx'][Symbol.iterator](),
    };
    expect(() => startChunks()('/p/src/main.tsx', without)).toThrow('start chunk: no module /src/store/app-store.ts');
  });
});
