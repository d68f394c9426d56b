// The main window's start loads the store and the boot at once, every time. The bundler splits them by who else
// imports each module (each slice got a file of its own, as lazy screens import from it too), so they came as some
// twenty small files, which brotli packs worse than one. Here every module the store and the boot reach by static
// imports goes into one file, "start". The bundler pulls a manual chunk's imports into it, so what the page's own
// script reaches is placed too, in "page" (the entry itself stays the entry), and what the tray panel also reaches
// in "shared": the panel then fetches none of the main window's code, and no window fetches more than before.
import type { Rollup } from 'vite';

type ManualChunkMeta = Rollup.ManualChunkMeta;

const ENTRY = '/src/main.tsx';
const PANEL = '/src/tray/panel.tsx';
const START = ['/src/store/app-store.ts', '/src/boot/index.ts'];

/** The modules that the modules ending in `roots` reach by static imports, themselves included. */
function reached(roots: readonly string[], meta: ManualChunkMeta): Set<string> {
  const ids = [...meta.getModuleIds()];
  const queue = roots.map((root) => {
    const id = ids.find((candidate) => candidate.endsWith(root));
    if (!id) throw new Error(`start chunk: no module ${root}`);
    return id;
  });
  const seen = new Set<string>();
  for (let id = queue.pop(); id !== undefined; id = queue.pop()) {
    if (seen.has(id)) continue;
    seen.add(id);
    queue.push(...(meta.getModuleInfo(id)?.importedIds ?? []));
  }
  return seen;
}

function place(meta: ManualChunkMeta): Map<string, string> {
  const entry = reached([ENTRY], meta);
  const panel = reached([PANEL], meta);
  const placed = new Map<string, string>();
  for (const id of entry) if (!id.endsWith(ENTRY)) placed.set(id, 'page');
  for (const id of reached(START, meta)) if (!entry.has(id)) placed.set(id, panel.has(id) ? 'shared' : 'start');
  return placed;
}

/** The bundler's `manualChunks` for one build: the graph is read once, at the first module asked about. */
export function startChunks(): (id: string, meta: ManualChunkMeta) => string | undefined {
  let placed: Map<string, string> | undefined;
  return (id, meta) => {
    placed ??= place(meta);
    return placed.get(id);
  };
}
