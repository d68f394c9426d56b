// The quality tier: how often and how richly the globe draws, chosen from the GPU, the document's
// visibility and the power state.

export type QualityTier = 'suspended' | 'staticImage' | 'reduced' | 'balanced';
export type GpuClass = 'hardware' | 'software';

export const TIER_RATE: Readonly<Record<QualityTier, number>> = { suspended: 0, staticImage: 0, reduced: 30, balanced: 60 };
export const TIER_DENSITY: Readonly<Record<QualityTier, number>> = { suspended: 0, staticImage: 0, reduced: 0.45, balanced: 0.75 };

const SOFTWARE = /llvmpipe|softpipe|software\s*(rasterizer|renderer|adapter)|microsoft basic render/i;

/** The class of the renderer string (the unmasked one where the browser tells it); before any renderer
 *  exists, and for an empty string, the GPU counts as hardware. */
export function gpuClassOf(renderer: string | null): GpuClass {
  if (renderer === null || renderer === '') return 'hardware';
  return /swiftshader/i.test(renderer) || SOFTWARE.test(renderer) ? 'software' : 'hardware';
}

/** The GPU class of the globe: the host's name for its GL when it gave one, since the web view may mask the
 *  context's (WebKit answers "Apple GPU" whatever draws); else the context's, once a renderer exists. */
export function gpuClassFrom(hostRenderer: string | null, contextRenderer: string | null): GpuClass | null {
  if (hostRenderer !== null) return gpuClassOf(hostRenderer);
  return contextRenderer === null ? null : gpuClassOf(contextRenderer);
}

/** How far measured frame times have pushed the globe down: 0 none, 1 to the reduced tier, 2 to the static
 *  picture. */
export type PaceLevel = 0 | 1 | 2;

export function chooseTier(input: {
  readonly gpu: GpuClass | null;
  readonly hidden: boolean;
  readonly powerConstrained: boolean;
  readonly pace?: PaceLevel;
}): QualityTier {
  const pace = input.pace ?? 0;
  if (input.gpu === 'software' || pace >= 2) return 'staticImage';
  if (input.hidden) return 'suspended';
  return input.powerConstrained || pace >= 1 ? 'reduced' : 'balanced';
}

const PACE_SAMPLES = 12;
const PACE_SLACK = 1.5;

/** Watches the intervals between frames that wanted to follow each other at once. Browsers may hide the
 *  renderer's name (WebKit answers "Apple GPU" whatever draws), so a software rasteriser is only seen by its
 *  pace: when the median interval of 12 such frames is above 1.5 times what the tier's rate allows, the
 *  globe steps down one level, and never back up. */
export class FramePace {
  level: PaceLevel = 0;
  private intervals: number[] = [];
  private last: { at: number; rate: number } | null = null;

  /** A frame began at `nowMs`, and the one before wanted `rate`; answers whether the level changed. */
  frame(nowMs: number, wantedRate: number): boolean {
    const last = this.last;
    this.last = { at: nowMs, rate: wantedRate };
    if (!last || last.rate <= 0 || this.level >= 2) return false;
    this.intervals.push((nowMs - last.at) / (1000 / last.rate));
    if (this.intervals.length < PACE_SAMPLES) return false;
    const sorted = [...this.intervals].sort((a, b) => a - b);
    this.intervals = [];
    if (sorted[PACE_SAMPLES / 2]! <= PACE_SLACK) return false;
    this.level = (this.level + 1) as PaceLevel;
    return true;
  }

  /** The scheduler slept: the next interval says nothing about the drawing. */
  idle(): void {
    this.last = null;
  }
}

/** The renderer string of a context: the unmasked one when the debug extension is there. */
export function rendererString(gl: WebGL2RenderingContext): string {
  const info = gl.getExtension('WEBGL_debug_renderer_info');
  const value = info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER);
  return typeof value === 'string' ? value : '';
}
