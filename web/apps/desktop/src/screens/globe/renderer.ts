// The WebGL2 renderer of the globe: draws one frame from the camera and the scene's inputs. Static geometry
// lives in GPU buffers from the start; only the route's dots are refilled each frame.

import { CAMERA_DISTANCE, FIELD_OF_VIEW_DEG, type Quat, rotate } from './camera';
import type { Vec3 } from './coordinates';
import type { BorderMesh, LandCloud } from './data-files';
import type { VisibleMarker } from './markers';
import type { GlobePalette, Rgba } from './palette';
import { type QualityTier, TIER_DENSITY } from './quality';
import { routeDots } from './route-arc';
import type { RouteState } from './scene';
import { ATMOSPHERE, BORDER, LAND, MARKER, type ProgramSource, ROUTE, SPHERE, STAR } from './shaders';

export interface EarthData {
  readonly coast: TexImageSource;
  readonly borders: BorderMesh;
}
export type EarthInput = EarthData | 'pending' | null;

export interface RendererOptions {
  readonly palette: GlobePalette;
  readonly landCloud: LandCloud | null;
  readonly earth: EarthInput;
  readonly onContextLost?: () => void;
  readonly onContextRestored?: () => void;
  readonly onFirstFrame?: () => void;
}

export interface FrameInputs {
  readonly orientation: Quat;
  readonly zoom: number;
  readonly tier: QualityTier;
  readonly reducedMotion: boolean;
  readonly time: number;
  readonly animate: boolean;
  readonly liveElements: boolean;
  readonly ambientMotion: boolean;
  readonly sun: Vec3 | null;
  readonly route: RouteState | null;
}

const DEG = Math.PI / 180;
const DEFAULT_SUN: Vec3 = (() => {
  const l = Math.hypot(-0.45, 0.55, 0.7);
  return [-0.45 / l, 0.55 / l, 0.7 / l];
})();

const linear = (c: number) => (c <= 0.04045 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4));
const toLinear = (c: Rgba): [number, number, number, number] => [linear(c[0]), linear(c[1]), linear(c[2]), c[3]];

// SplitMix64 from a fixed seed: the same sky at every start.
export function starField(colour: Rgba): Float32Array {
  let state = 5067188694546337073n;
  const next = () => {
    state = (state + 0x9e3779b97f4a7c15n) & 0xffffffffffffffffn;
    let z = state;
    z = ((z ^ (z >> 30n)) * 0xbf58476d1ce4e5b9n) & 0xffffffffffffffffn;
    z = ((z ^ (z >> 27n)) * 0x94d049bb133111ebn) & 0xffffffffffffffffn;
    z ^= z >> 31n;
    return Number(z >> 40n) / 2 ** 24;
  };
  const stars = new Float32Array(280 * 8);
  for (let i = 0; i < 280; i++) {
    const x = next() * 2 - 1;
    const y = next() * 2 - 1;
    const u = next();
    stars.set([x, y, 0.99, 0.55 + 1.35 * u, colour[0], colour[1], colour[2], (0.18 + 0.48 * u) * colour[3]], i * 8);
  }
  return stars;
}

export function sphereGrid(): Float32Array {
  const bands = 42;
  const sectors = 64;
  const out = new Float32Array(bands * sectors * 6 * 3);
  const at = (band: number, sector: number): Vec3 => {
    const lat = 90 - (180 * band) / bands;
    const lon = -180 + (360 * sector) / sectors;
    const c = Math.cos(lat * DEG);
    return [c * Math.sin(lon * DEG), Math.sin(lat * DEG), c * Math.cos(lon * DEG)];
  };
  let o = 0;
  for (let b = 0; b < bands; b++) {
    for (let s = 0; s < sectors; s++) {
      for (const [db, ds] of [
        [0, 0],
        [1, 0],
        [1, 1],
        [0, 0],
        [1, 1],
        [0, 1],
      ] as const) {
        out.set(at(b + db, s + ds), o);
        o += 3;
      }
    }
  }
  return out;
}

/** The globe's radius on screen in CSS pixels for a side (the smaller of width and height). */
export function globeRadiusPx(zoom: number, side: number): number {
  return (zoom / Math.sqrt(CAMERA_DISTANCE ** 2 - zoom ** 2) / Math.tan(15.5 * DEG)) * (side / 2);
}

export function landPointCount(available: number, radius: number, tier: QualityTier): number {
  if (radius <= 1) return Math.min(available, 8000);
  return Math.min(available, Math.max(Math.min(available, 8000), Math.trunc(3.669 * (radius / 2) ** 2 * TIER_DENSITY[tier])));
}

export function landPointSize(radius: number, count: number): number {
  if (count <= 0) return 1.1;
  return Math.min(2.4, Math.max(0.9, 0.56 * radius * Math.sqrt(3.669 / count)));
}

type Mat4 = Float32Array;

function perspective(fovDeg: number, aspect: number, near: number, far: number): Mat4 {
  const f = 1 / Math.tan((fovDeg * DEG) / 2);
  const m = new Float32Array(16);
  m[0] = f / aspect;
  m[5] = f;
  m[10] = (far + near) / (near - far);
  m[11] = -1;
  m[14] = (2 * far * near) / (near - far);
  return m;
}

function mul(a: Mat4, b: Mat4): Mat4 {
  const out = new Float32Array(16);
  for (let c = 0; c < 4; c++)
    for (let r = 0; r < 4; r++) {
      let sum = 0;
      for (let k = 0; k < 4; k++) sum += a[k * 4 + r]! * b[c * 4 + k]!;
      out[c * 4 + r] = sum;
    }
  return out;
}

function modelMatrix(q: Quat, zoom: number): Mat4 {
  const [x, y, z, w] = q;
  const m = new Float32Array(16);
  m.set([
    (1 - 2 * (y * y + z * z)) * zoom,
    2 * (x * y + z * w) * zoom,
    2 * (x * z - y * w) * zoom,
    0,
    2 * (x * y - z * w) * zoom,
    (1 - 2 * (x * x + z * z)) * zoom,
    2 * (y * z + x * w) * zoom,
    0,
    2 * (x * z + y * w) * zoom,
    2 * (y * z - x * w) * zoom,
    (1 - 2 * (x * x + y * y)) * zoom,
    0,
    0,
    0,
    0,
    1,
  ]);
  return m;
}

function translation(z: number): Mat4 {
  const m = new Float32Array(16);
  m.set([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, z, 1]);
  return m;
}

interface Programs {
  readonly [name: string]: { program: WebGLProgram; uniforms: Map<string, WebGLUniformLocation> };
}

function compile(gl: WebGL2RenderingContext, source: ProgramSource) {
  const shader = (type: number, text: string) => {
    const s = gl.createShader(type);
    if (!s) throw new Error(`WebGL2: не создался шейдер ${source.name}`);
    gl.shaderSource(s, text);
    gl.compileShader(s);
    if (!gl.getShaderParameter(s, gl.COMPILE_STATUS) && !gl.isContextLost()) {
      throw new Error(`WebGL2: шейдер ${source.name} не компилируется: ${gl.getShaderInfoLog(s) ?? ''}`);
    }
    return s;
  };
  const program = gl.createProgram();
  if (!program) throw new Error(`WebGL2: не создалась программа ${source.name}`);
  const vertex = shader(gl.VERTEX_SHADER, source.vertex);
  const fragment = shader(gl.FRAGMENT_SHADER, source.fragment);
  gl.attachShader(program, vertex);
  gl.attachShader(program, fragment);
  gl.linkProgram(program);
  if (!gl.getProgramParameter(program, gl.LINK_STATUS) && !gl.isContextLost()) {
    throw new Error(`WebGL2: программа ${source.name} не линкуется: ${gl.getProgramInfoLog(program) ?? ''}`);
  }
  gl.deleteShader(vertex);
  gl.deleteShader(fragment);
  const uniforms = new Map<string, WebGLUniformLocation>();
  const count = gl.getProgramParameter(program, gl.ACTIVE_UNIFORMS) as number;
  for (let i = 0; i < count; i++) {
    const info = gl.getActiveUniform(program, i);
    const location = info && gl.getUniformLocation(program, info.name);
    if (info && location) uniforms.set(info.name, location);
  }
  return { program, uniforms };
}

interface Geometry {
  readonly vao: WebGLVertexArrayObject;
  readonly buffer: WebGLBuffer;
  readonly index?: WebGLBuffer;
  count: number;
}

const FAILED_POINTS = 'WebGL2: не создался буфер точек';

export class GlobeRenderer {
  private programs: Programs = {};
  private stars: Geometry | null = null;
  private sphere: Geometry | null = null;
  private land: Geometry | null = null;
  private markers: Geometry | null = null;
  private borders: Geometry | null = null;
  private route: Geometry | null = null;
  private texture: WebGLTexture | null = null;
  private markerList: readonly VisibleMarker[] = [];
  private anisotropy: number | null = null;
  private width = 1;
  private height = 1;
  private ratio = 1;
  private scale = 1;
  private lost = false;
  private disposed = false;
  private drewFrame = false;
  private firstFrameReported = false;
  private readonly onLost = (event: Event) => this.handleLost(event);
  private readonly onRestored = () => this.handleRestored();

  private constructor(
    private readonly canvas: HTMLCanvasElement,
    readonly gl: WebGL2RenderingContext,
    private palette: GlobePalette,
    private landCloud: LandCloud | null,
    private earth: EarthInput,
    private readonly callbacks: Pick<RendererOptions, 'onContextLost' | 'onContextRestored' | 'onFirstFrame'>,
  ) {}

  /** A renderer on the canvas, or null when there is no WebGL2 context or a program does not build. */
  static create(canvas: HTMLCanvasElement, options: RendererOptions): GlobeRenderer | null {
    let gl: WebGL2RenderingContext | null = null;
    try {
      gl = canvas.getContext('webgl2', {
        alpha: true,
        antialias: true,
        depth: true,
        stencil: false,
        premultipliedAlpha: true,
        preserveDrawingBuffer: false,
        powerPreference: 'default',
        failIfMajorPerformanceCaveat: false,
      });
      if (!gl) return null;
      const renderer = new GlobeRenderer(canvas, gl, options.palette, options.landCloud, options.earth, options);
      renderer.build();
      canvas.addEventListener('webglcontextlost', renderer.onLost);
      canvas.addEventListener('webglcontextrestored', renderer.onRestored);
      return renderer;
    } catch {
      return null;
    }
  }

  get hasDrawnFrame(): boolean {
    return this.drewFrame;
  }
  get isLost(): boolean {
    return this.lost;
  }
  get landPointsAvailable(): number {
    return this.landCloud?.count ?? 0;
  }
  get earthLoaded(): boolean {
    return this.texture !== null && this.borders !== null;
  }

  /** `scale` below 1 draws fewer pixels than the display has, every size scaled with them, for a renderer
   *  too slow to fill them all. */
  resize(width: number, height: number, pixelRatio: number, scale = 1): void {
    this.width = width;
    this.height = height;
    this.ratio = Math.max(0.5, pixelRatio);
    this.scale = Math.min(1, Math.max(0.25, scale));
  }

  setPalette(palette: GlobePalette): void {
    this.palette = palette;
    if (!this.usable()) return;
    if (this.stars) this.refill(this.stars, starField(toLinear(palette.spacePoint)), 8);
    this.fillMarkers();
  }

  setMarkers(markers: readonly VisibleMarker[]): void {
    this.markerList = markers;
    if (this.usable()) this.fillMarkers();
  }

  setLandCloud(cloud: LandCloud | null): void {
    this.landCloud = cloud;
    if (this.usable()) this.fillLand();
  }

  setEarth(earth: EarthInput): void {
    this.earth = earth;
    if (this.usable()) this.fillEarth();
  }

  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    this.canvas.removeEventListener('webglcontextlost', this.onLost);
    this.canvas.removeEventListener('webglcontextrestored', this.onRestored);
    if (!this.lost) this.release();
  }

  private usable(): boolean {
    return !this.lost && !this.disposed;
  }

  private handleLost(event: Event): void {
    event.preventDefault();
    this.lost = true;
    this.forget();
    this.callbacks.onContextLost?.();
  }

  private handleRestored(): void {
    if (this.disposed) return;
    try {
      this.build();
      this.lost = false;
      this.callbacks.onContextRestored?.();
    } catch {
      this.lost = true;
    }
  }

  private build(): void {
    const gl = this.gl;
    const programs: Record<string, ReturnType<typeof compile>> = {};
    for (const source of [STAR, SPHERE, LAND, ATMOSPHERE, MARKER, BORDER, ROUTE]) programs[source.name] = compile(gl, source);
    this.programs = programs;
    this.stars = this.pointGeometry(starField(toLinear(this.palette.spacePoint)), gl.DYNAMIC_DRAW);
    this.sphere = this.geometry([{ size: 3 }], sphereGrid(), 3);
    this.markers = this.pointGeometry(new Float32Array(0), gl.DYNAMIC_DRAW);
    this.route = this.pointGeometry(new Float32Array(0), gl.DYNAMIC_DRAW);
    this.fillMarkers();
    this.fillLand();
    this.fillEarth();
  }

  private geometry(layout: readonly { size: number }[], data: Float32Array, floatsPer: number, usage?: number, failure?: string): Geometry {
    const gl = this.gl;
    const vao = gl.createVertexArray();
    const buffer = gl.createBuffer();
    if (!vao || !buffer) throw new Error(failure ?? 'WebGL2: не создался буфер');
    gl.bindVertexArray(vao);
    gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
    gl.bufferData(gl.ARRAY_BUFFER, data, usage ?? gl.STATIC_DRAW);
    let offset = 0;
    layout.forEach(({ size }, location) => {
      gl.enableVertexAttribArray(location);
      gl.vertexAttribPointer(location, size, gl.FLOAT, false, floatsPer * 4, offset * 4);
      offset += size;
    });
    gl.bindVertexArray(null);
    return { vao, buffer, count: data.length / floatsPer };
  }

  private pointGeometry(data: Float32Array, usage: number): Geometry {
    return this.geometry([{ size: 3 }, { size: 1 }, { size: 4 }], data, 8, usage, FAILED_POINTS);
  }

  private refill(geometry: Geometry, data: Float32Array, floatsPer: number): void {
    const gl = this.gl;
    gl.bindBuffer(gl.ARRAY_BUFFER, geometry.buffer);
    gl.bufferData(gl.ARRAY_BUFFER, data, gl.DYNAMIC_DRAW);
    geometry.count = data.length / floatsPer;
  }

  private fillMarkers(): void {
    if (!this.markers) return;
    const p = this.palette;
    const data = new Float32Array(this.markerList.length * 8);
    this.markerList.forEach((marker, i) => {
      const colour = marker.selected
        ? p.markerSelected
        : { available: p.markerAvailable, degraded: p.markerDegraded, maintenance: p.markerMaintenance, unavailable: p.markerUnavailable }[
            marker.availability
          ];
      const u = marker.unit;
      data.set([u[0] * 1.04, u[1] * 1.04, u[2] * 1.04, marker.selected ? 18 : 10, ...toLinear(colour)], i * 8);
    });
    this.refill(this.markers, data, 8);
  }

  private fillLand(): void {
    const gl = this.gl;
    if (this.land) {
      gl.deleteBuffer(this.land.buffer);
      gl.deleteVertexArray(this.land.vao);
      this.land = null;
    }
    const cloud = this.landCloud;
    if (!cloud) return;
    const data = new Float32Array(cloud.count * 4);
    for (let i = 0; i < cloud.count; i++) {
      data[4 * i] = cloud.positions[3 * i]!;
      data[4 * i + 1] = cloud.positions[3 * i + 1]!;
      data[4 * i + 2] = cloud.positions[3 * i + 2]!;
      data[4 * i + 3] = cloud.coast[i]!;
    }
    this.land = this.geometry([{ size: 3 }, { size: 1 }], data, 4, gl.STATIC_DRAW, FAILED_POINTS);
  }

  private fillEarth(): void {
    const gl = this.gl;
    if (this.texture) gl.deleteTexture(this.texture);
    if (this.borders) {
      gl.deleteBuffer(this.borders.buffer);
      if (this.borders.index) gl.deleteBuffer(this.borders.index);
      gl.deleteVertexArray(this.borders.vao);
    }
    this.texture = null;
    this.borders = null;
    const earth = this.earth;
    if (earth === null || earth === 'pending') return;
    const texture = gl.createTexture();
    if (!texture) throw new Error('WebGL2: не создалась текстура Земли');
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
    gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.R8, gl.RED, gl.UNSIGNED_BYTE, earth.coast);
    gl.generateMipmap(gl.TEXTURE_2D);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR_MIPMAP_LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.REPEAT);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    this.anisotropy = null;
    this.texture = texture;
    const vao = gl.createVertexArray();
    const buffer = gl.createBuffer();
    const index = gl.createBuffer();
    if (!vao || !buffer || !index) throw new Error('WebGL2: не создались буферы границ');
    gl.bindVertexArray(vao);
    gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
    gl.bufferData(gl.ARRAY_BUFFER, earth.borders.vertices, gl.STATIC_DRAW);
    [3, 3, 3, 1].reduce((offset, size, location) => {
      gl.enableVertexAttribArray(location);
      gl.vertexAttribPointer(location, size, gl.FLOAT, false, 40, offset * 4);
      return offset + size;
    }, 0);
    gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, index);
    gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, earth.borders.indices, gl.STATIC_DRAW);
    gl.bindVertexArray(null);
    this.borders = { vao, buffer, index, count: earth.borders.indices.length };
  }

  private forget(): void {
    this.programs = {};
    this.stars = this.sphere = this.land = this.markers = this.borders = this.route = null;
    this.texture = null;
  }

  private release(): void {
    const gl = this.gl;
    for (const geometry of [this.stars, this.sphere, this.land, this.markers, this.borders, this.route]) {
      if (!geometry) continue;
      gl.deleteBuffer(geometry.buffer);
      if (geometry.index) gl.deleteBuffer(geometry.index);
      gl.deleteVertexArray(geometry.vao);
    }
    for (const { program } of Object.values(this.programs)) gl.deleteProgram(program);
    if (this.texture) gl.deleteTexture(this.texture);
    this.forget();
  }

  // Anisotropic filtering (up to 8) in the balanced tier only: a software rasteriser spends nine tenths of a
  // frame on it, and the reduced tier is where such a renderer ends up.
  private applyAnisotropy(tier: QualityTier): void {
    const gl = this.gl;
    const extension = gl.getExtension('EXT_texture_filter_anisotropic');
    if (!extension) return;
    const wanted = tier === 'balanced' ? Math.min(8, gl.getParameter(extension.MAX_TEXTURE_MAX_ANISOTROPY_EXT) as number) : 1;
    if (wanted === this.anisotropy) return;
    gl.texParameterf(gl.TEXTURE_2D, extension.TEXTURE_MAX_ANISOTROPY_EXT, wanted);
    this.anisotropy = wanted;
  }

  /** Draws one frame; false when nothing could be drawn. */
  draw(frame: FrameInputs): boolean {
    const gl = this.gl;
    if (this.disposed || this.lost || !this.programs[SPHERE.name]) return false;
    if (frame.tier === 'suspended' || frame.tier === 'staticImage' || this.width <= 0 || this.height <= 0) return false;
    const backingWidth = Math.max(1, Math.round(this.width * this.ratio * this.scale));
    const backingHeight = Math.max(1, Math.round(this.height * this.ratio * this.scale));
    if (this.canvas.width !== backingWidth) this.canvas.width = backingWidth;
    if (this.canvas.height !== backingHeight) this.canvas.height = backingHeight;
    gl.viewport(0, 0, backingWidth, backingHeight);
    gl.clearColor(0, 0, 0, 0);
    gl.clearDepth(1);
    gl.depthMask(true);
    gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);

    const model = modelMatrix(frame.orientation, frame.zoom);
    const mvp = mul(perspective(FIELD_OF_VIEW_DEG, backingWidth / backingHeight, 0.1, 20), mul(translation(-CAMERA_DISTANCE), model));
    const sun = frame.sun ? rotate(frame.orientation, frame.sun) : DEFAULT_SUN;
    const p = this.palette;
    const earthConfigured = this.earth !== null;
    const earthLoaded = this.earthLoaded;
    const radius = globeRadiusPx(frame.zoom, Math.min(this.width, this.height));
    const landCount = this.land ? landPointCount(this.land.count, radius, frame.tier) : 0;
    const values: Record<string, number[] | Float32Array> = {
      uModel: model,
      uMvp: mvp,
      uAnimation: [frame.time, frame.animate && frame.ambientMotion ? 1 : 0, Math.min(2.4, Math.max(1, this.ratio)) * this.scale, 0],
      uSun: [sun[0], sun[1], sun[2], p.nightShade],
      uLiving: [frame.time, frame.animate && frame.liveElements ? 1 : 0, 0.025, 0.08],
      uEarthStyle: [earthConfigured ? 1 : 0, (1.1 * this.ratio * this.scale) / 2, 0, earthLoaded ? 1 : 0],
      uBorderStyle: [1 * this.ratio * this.scale, backingWidth, backingHeight, 0],
      uView: [CAMERA_DISTANCE, frame.zoom],
      uSphere: toLinear(p.sphere),
      uEarthLand: toLinear(p.earthLand),
      uCoastLine: toLinear(p.earthCoastLine),
      uCity: toLinear(p.cityLight),
      uAtmosphere: toLinear(p.atmosphere),
      uLand: toLinear(p.land),
      uCoast: toLinear(p.coast),
      uLine: toLinear(p.earthBorderLine),
      uPointSize: [landPointSize(radius, landCount)],
      uEarth: [0],
    };
    const bind = (name: string) => {
      const entry = this.programs[name]!;
      gl.useProgram(entry.program);
      for (const [uniform, location] of entry.uniforms) {
        const value = values[uniform];
        if (!value) continue;
        if (uniform === 'uEarth') gl.uniform1i(location, 0);
        else if (value.length === 16) gl.uniformMatrix4fv(location, false, value);
        else if (value.length === 4) gl.uniform4fv(location, value);
        else if (value.length === 2) gl.uniform2fv(location, value);
        else gl.uniform1f(location, value[0]!);
      }
    };
    // One layer: its program, depth test (writes only for the sphere) and blending, then the draw call.
    const layer = (
      name: string,
      geometry: Geometry,
      primitive: number,
      count: number,
      depth: 'off' | 'less' | 'lequal',
      blend: 'off' | 'straight' | 'premultiplied',
    ) => {
      if (depth === 'off') gl.disable(gl.DEPTH_TEST);
      else {
        gl.enable(gl.DEPTH_TEST);
        gl.depthFunc(depth === 'less' ? gl.LESS : gl.LEQUAL);
      }
      gl.depthMask(name === SPHERE.name);
      if (blend === 'off') gl.disable(gl.BLEND);
      else {
        gl.enable(gl.BLEND);
        if (blend === 'straight') gl.blendFuncSeparate(gl.SRC_ALPHA, gl.ONE_MINUS_SRC_ALPHA, gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
        else gl.blendFunc(gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
      }
      bind(name);
      gl.bindVertexArray(geometry.vao);
      if (geometry.index) gl.drawElements(primitive, count, gl.UNSIGNED_INT, 0);
      else gl.drawArrays(primitive, 0, count);
    };

    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, this.texture);
    if (this.texture) this.applyAnisotropy(frame.tier);
    layer(STAR.name, this.stars!, gl.POINTS, this.stars!.count, 'off', 'straight');
    layer(SPHERE.name, this.sphere!, gl.TRIANGLES, this.sphere!.count, 'less', 'off');
    if (earthLoaded && this.borders) layer(BORDER.name, this.borders, gl.TRIANGLES, this.borders.count, 'off', 'premultiplied');
    if (this.land && landCount > 0) layer(LAND.name, this.land, gl.POINTS, landCount, 'lequal', 'straight');
    if (frame.tier === 'balanced') layer(ATMOSPHERE.name, this.sphere!, gl.TRIANGLES, this.sphere!.count, 'off', 'premultiplied');
    if (this.markers && this.markers.count > 0) layer(MARKER.name, this.markers, gl.POINTS, this.markers.count, 'off', 'straight');
    if (frame.route && p.route && p.routePulse && this.route) {
      this.refill(this.route, routeDots(frame.route, frame.time, frame.animate, toLinear(p.route), toLinear(p.routePulse)), 8);
      layer(ROUTE.name, this.route, gl.POINTS, this.route.count, 'off', 'premultiplied');
    }
    gl.bindVertexArray(null);
    gl.depthMask(true);

    this.drewFrame = true;
    if (!this.firstFrameReported) {
      this.firstFrameReported = true;
      this.callbacks.onFirstFrame?.();
    }
    return true;
  }
}
