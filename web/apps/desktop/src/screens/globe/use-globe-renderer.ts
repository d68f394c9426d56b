import { useEffect, useLayoutEffect, useRef, useState, type Dispatch, type RefObject, type SetStateAction } from 'react';
import { fetchEarth, fetchLandCloud, type Earth, type LandCloud } from './data-files';
import type { GlobePalette } from './palette';
import { gpuClassFrom, rendererString, type GpuClass } from './quality';
import { firstScreen } from '../../boot/first-screen';
import type { GlobeRenderer } from './renderer';

/** What the live renderer has shown of itself so far. */
export interface RendererHealth {
  readonly gpu: GpuClass | null;
  readonly drawn: boolean;
  readonly lost: boolean;
  readonly failed: boolean;
}

export const FRESH_HEALTH: RendererHealth = { gpu: null, drawn: false, lost: false, failed: false };

export interface GlobeFiles {
  readonly landCloudPath: string;
  readonly earthTexturePath: string;
  readonly bordersPath: string;
}

// The files are the same for every globe of the page: fetched once.
let landCloudLoad: Promise<LandCloud | null> | null = null;
let earthLoad: Promise<Earth | null> | null = null;
// The renderer's code, shaders and all, loads only once a globe is to draw live, and not before the page's first
// screen is shown, so that compiling the shaders does not hold up its first frame: the static picture stands until
// then, and a software GL, which always shows it, never needs the code.
let rendererLoad: Promise<typeof import('./renderer')> | null = null;
export const loadRenderer = () => (rendererLoad ??= firstScreen.shown.then(() => import('./renderer')));

export interface RendererWish {
  readonly canvas: RefObject<HTMLCanvasElement | null>;
  /** Whether the globe wants to draw live; a renderer that failed to build is not tried again. */
  readonly wanted: boolean;
  readonly health: RendererHealth;
  /** Where the renderer reports what it learns of itself (the view's quality rests on it). */
  readonly setHealth: Dispatch<SetStateAction<RendererHealth>>;
  readonly palette: GlobePalette;
  readonly files: GlobeFiles;
  /** Asks for a frame; called after each change the renderer takes. */
  readonly wake: () => void;
}

/**
 * The WebGL2 renderer on the canvas while it is wanted, drawing in the current palette, with the globe's files
 * given to it as they arrive.
 */
export function useGlobeRenderer({ canvas, wanted, health, setHealth, palette, files, wake }: RendererWish): GlobeRenderer | null {
  const [renderer, setRenderer] = useState<GlobeRenderer | null>(null);
  // A new renderer starts in the palette of the moment, which is no reason to build another.
  const latestPalette = useRef(palette);
  useLayoutEffect(() => {
    latestPalette.current = palette;
  }, [palette]);

  const build = wanted && !health.failed;
  useEffect(() => {
    const element = canvas.current;
    if (!build || !element) return;
    let current = true;
    let created: GlobeRenderer | null = null;
    const start = ({ GlobeRenderer }: typeof import('./renderer')) => {
      if (!current) return;
      const made = GlobeRenderer.create(element, {
        palette: latestPalette.current,
        landCloud: null,
        earth: 'pending',
        onContextLost: () => setHealth((h) => ({ ...h, lost: true })),
        onContextRestored: () => {
          setHealth((h) => ({ ...h, lost: false }));
          wake();
        },
        onFirstFrame: () => setHealth((h) => ({ ...h, drawn: true })),
      });
      if (!made) {
        setHealth((h) => ({ ...h, failed: true }));
        return;
      }
      created = made;
      const gpu = gpuClassFrom(null, rendererString(made.gl));
      setHealth((h) => ({ gpu, drawn: false, lost: false, failed: h.failed }));
      setRenderer(made);
      landCloudLoad ??= fetchLandCloud(files.landCloudPath);
      earthLoad ??= fetchEarth(files.earthTexturePath, files.bordersPath);
      void landCloudLoad.then((cloud) => {
        if (!current) return;
        made.setLandCloud(cloud);
        wake();
      });
      void earthLoad.then((earth) => {
        if (!current) return;
        made.setEarth(earth);
        wake();
      });
    };
    // Code that did not load is a renderer that could not be built: the static picture stays.
    loadRenderer().then(start, () => {
      if (current) setHealth((h) => ({ ...h, failed: true }));
    });
    return () => {
      current = false;
      if (!created) return;
      created.dispose();
      setRenderer(null);
    };
    // Files and callbacks are fixed for a globe's life.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [build]);

  useEffect(() => {
    renderer?.setPalette(palette);
    wake();
  }, [renderer, palette, wake]);

  return renderer;
}
