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

export function chooseTier(input: { readonly gpu: GpuClass | null; readonly hidden: boolean; readonly powerConstrained: boolean }): QualityTier {
  if (input.gpu === 'software') return 'staticImage';
  if (input.hidden) return 'suspended';
  return input.powerConstrained ? 'reduced' : 'balanced';
}

/** The renderer string of a context: the unmasked one when the debug extension is there. */
export function rendererString(gl: WebGL2RenderingContext): string {
  const info = gl.getExtension('WEBGL_debug_renderer_info');
  const value = info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER);
  return typeof value === 'string' ? value : '';
}
