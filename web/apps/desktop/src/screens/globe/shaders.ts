// The globe's GLSL programs, one pair a layer. Colours arrive linear; every fragment leaves encoded to sRGB.

const HEADER = `#version 300 es
precision highp float;
precision highp int;
`;

const UNIFORMS = `
uniform mat4 uModel;
uniform mat4 uMvp;
uniform vec4 uAnimation; // time, ambient motion, clamped pixel ratio, 0
uniform vec4 uSun;       // direction (view space of the globe), night shade
uniform vec4 uLiving;    // time, live elements, inland light share, coast light share
uniform vec4 uEarthStyle; // configured, coast half-width, 0, loaded
uniform vec4 uBorderStyle; // line width, canvas width, canvas height, 0
uniform vec2 uView;      // camera distance, zoom
`;

const ENCODE = `
vec3 toSrgb(vec3 c) {
  c = max(c, vec3(0.0));
  return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}
`;

const EARTH_SAMPLE = `
uniform sampler2D uEarth;
// The distance field in texels at a unit-sphere point; the second coordinate, half a turn away, lends its
// gradients where the first jumps at the seam.
float earthTexels(vec3 p) {
  float lon = atan(p.x, p.z);
  float lat = asin(clamp(p.y, -1.0, 1.0));
  vec2 uv = vec2(lon / 6.28318530718 + 0.5, 0.5 - lat / 3.14159265359);
  float u2 = fract(uv.x + 0.5);
  vec2 dx = vec2(dFdx(uv.x), dFdx(uv.y));
  vec2 dy = vec2(dFdy(uv.x), dFdy(uv.y));
  vec2 dx2 = vec2(dFdx(u2), dx.y);
  vec2 dy2 = vec2(dFdy(u2), dy.y);
  // One sample with the chosen gradients: a software rasteriser would run both sides of a choice of samples.
  bool useShift = abs(dx2.x) + abs(dy2.x) < abs(dx.x) + abs(dy.x);
  float value = textureGrad(uEarth, uv, useShift ? dx2 : dx, useShift ? dy2 : dy).r;
  return (value * 255.0 - 128.0) / 8.0;
}
float texelsToPixels(float texels) {
  float rate = max(length(vec2(dFdx(texels), dFdy(texels))), 0.0001);
  return texels / rate;
}
`;

// Points of 8 floats: position, size (negative: a ring), colour.
const POINT_VERTEX = `${HEADER}${UNIFORMS}
layout(location = 0) in vec3 aPosition;
layout(location = 1) in float aSize;
layout(location = 2) in vec4 aColour;
out vec4 vColour;
out float vRing;
`;

export interface ProgramSource {
  readonly name: string;
  readonly vertex: string;
  readonly fragment: string;
}

export const STAR: ProgramSource = {
  name: 'globe_star',
  vertex: `${POINT_VERTEX}
void main() {
  gl_Position = vec4(aPosition.xy, 0.99, 1.0);
  gl_PointSize = abs(aSize) * uAnimation.z;
  vColour = aColour;
  vRing = 0.0;
}`,
  fragment: `${HEADER}${ENCODE}
in vec4 vColour;
in float vRing;
out vec4 outColour;
void main() {
  float r = length(gl_PointCoord - 0.5);
  float a = vColour.a * smoothstep(0.5, 0.16, r);
  if (a <= 0.0) discard;
  outColour = vec4(toSrgb(vColour.rgb), a);
}`,
};

export const SPHERE: ProgramSource = {
  name: 'globe_living_sphere',
  vertex: `${HEADER}${UNIFORMS}
layout(location = 0) in vec3 aPosition;
out vec3 vLocal;
out vec3 vNormal;
out vec3 vWorld;
void main() {
  vLocal = aPosition;
  vec4 world = uModel * vec4(aPosition, 1.0);
  vWorld = world.xyz;
  vNormal = normalize(mat3(uModel) * aPosition);
  gl_Position = uMvp * vec4(aPosition, 1.0);
}`,
  fragment: `${HEADER}${UNIFORMS}${ENCODE}${EARTH_SAMPLE}
uniform vec4 uSphere;
uniform vec4 uEarthLand;
uniform vec4 uCoastLine;
uniform vec4 uCity;
uniform vec4 uAtmosphere;
in vec3 vLocal;
in vec3 vNormal;
in vec3 vWorld;
out vec4 outColour;
void main() {
  vec3 n = normalize(vNormal);
  vec3 v = normalize(vec3(0.0, 0.0, uView.x) - vWorld);
  vec3 s = normalize(uSun.xyz);
  float ns = dot(n, s);
  float day = smoothstep(-0.12, 0.32, ns);
  float facing = clamp(dot(n, v), 0.0, 1.0);
  float land = 0.0;
  float coast = 0.0;
  if (uEarthStyle.w > 0.5) {
    float pixels = texelsToPixels(earthTexels(normalize(vLocal)));
    land = smoothstep(-0.5, 0.5, pixels);
    float h = uEarthStyle.y;
    coast = 1.0 - smoothstep(h - 0.5, h + 0.5, abs(pixels));
  }
  vec3 ocean = uSphere.rgb * mix(0.55, 1.05, facing);
  vec3 ground = mix(ocean, uEarthLand.rgb * mix(0.62, 1.0, facing), uEarthLand.a);
  vec3 colour = mix(ocean, ground, land) * mix(uSun.w, 1.0, day);
  colour = mix(colour, uCoastLine.rgb * mix(0.55, 1.0, day), coast * uCoastLine.a);
  colour += uCity.rgb * exp(-pow(ns / 0.08, 2.0)) * 0.012 * uCity.a;
  colour += uAtmosphere.rgb * pow(1.0 - facing, 3.0) * mix(0.08, 0.55, day) * uAtmosphere.a;
  colour += (uAtmosphere.rgb * 0.5 + 0.35) * pow(max(0.0, dot(n, normalize(s + v))), 80.0) * day * (1.0 - land) * 0.32;
  outColour = vec4(toSrgb(colour) * uSphere.a, uSphere.a);
}`,
};

export const LAND: ProgramSource = {
  name: 'globe_living_land',
  vertex: `${HEADER}${UNIFORMS}
layout(location = 0) in vec3 aPosition;
layout(location = 1) in float aCoast;
uniform vec4 uLand;
uniform vec4 uCoast;
uniform vec4 uCity;
uniform float uPointSize;
out vec4 vColour;
out float vGlow;
uint pcg(uint value) {
  uint state = value * 747796405u + 2891336453u;
  uint word = ((state >> ((state >> 28u) + 4u)) ^ state) * 277803737u;
  return (word >> 22u) ^ word;
}
void main() {
  vec3 n = normalize(mat3(uModel) * aPosition);
  float ns = dot(n, normalize(uSun.xyz));
  float day = smoothstep(-0.14, 0.26, ns);
  bool coast = aCoast > 0.5;
  vec4 base = coast ? uCoast : uLand;
  vec3 colour = base.rgb * mix(uSun.w, 1.0, day);
  float alpha = base.a * mix(0.62, 1.0, day);
  uint h = pcg(uint(gl_VertexID) ^ 2654435769u);
  float share = float(h & 4095u) / 4096.0;
  float seed = float((h >> 12u) & 1023u) / 1024.0;
  float night = 1.0 - smoothstep(-0.24, 0.0, ns);
  bool light = share < (coast ? uLiving.w : uLiving.z) && uCity.a > 0.0 && night > 0.0;
  float size = uPointSize * (coast ? 1.55 : 1.0);
  vGlow = 0.0;
  if (light) {
    float twinkle = uLiving.y > 0.5 ? 0.8 + 0.2 * sin(uLiving.x * (0.55 + 1.25 * seed) + seed * 6.28318530718) : 1.0;
    colour = mix(colour, uCity.rgb, night);
    alpha = mix(alpha, uCity.a * twinkle, night);
    size *= mix(1.0, 1.9, night);
    vGlow = night;
  } else if (uEarthStyle.x > 0.5) {
    // The surface comes from the texture: the cloud only carries the lights.
    gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
    gl_PointSize = 0.0;
    vColour = vec4(0.0);
    return;
  }
  gl_Position = uMvp * vec4(aPosition * 1.012, 1.0);
  gl_PointSize = size * clamp(4.0 / max(2.0, gl_Position.w), 0.78, 1.45) * uAnimation.z;
  vColour = vec4(colour, alpha);
}`,
  fragment: `${HEADER}${ENCODE}
in vec4 vColour;
in float vGlow;
out vec4 outColour;
void main() {
  float r = length(gl_PointCoord - 0.5);
  float disc = smoothstep(0.5, 0.16, r);
  float glow = pow(max(0.0, 1.0 - 2.0 * r), 1.7);
  float a = vColour.a * mix(disc, glow, vGlow);
  if (a <= 0.0) discard;
  outColour = vec4(toSrgb(vColour.rgb), a);
}`,
};

export const ATMOSPHERE: ProgramSource = {
  name: 'globe_living_atmosphere',
  vertex: `${HEADER}${UNIFORMS}
layout(location = 0) in vec3 aPosition;
out vec3 vNormal;
out vec3 vWorld;
void main() {
  vec4 world = uModel * vec4(aPosition * 1.12, 1.0);
  vWorld = world.xyz;
  vNormal = normalize(mat3(uModel) * aPosition);
  gl_Position = uMvp * vec4(aPosition * 1.12, 1.0);
}`,
  fragment: `${HEADER}${UNIFORMS}${ENCODE}
uniform vec4 uAtmosphere;
in vec3 vNormal;
in vec3 vWorld;
out vec4 outColour;
void main() {
  vec3 n = normalize(vNormal);
  vec3 v = normalize(vec3(0.0, 0.0, uView.x) - vWorld);
  float nv = dot(n, v);
  if (nv < 0.0) discard;
  float q = sqrt(max(0.0, 1.0 - nv * nv)) * 1.12;
  float glow = q < 1.0 ? pow(smoothstep(0.72, 1.0, q), 2.0) * 0.5 : pow(1.0 - smoothstep(1.0, 1.12, q), 2.2);
  float a = glow * mix(0.3, 1.0, smoothstep(-0.35, 0.55, dot(n, normalize(uSun.xyz)))) * uAtmosphere.a;
  outColour = vec4(toSrgb(uAtmosphere.rgb) * a, a);
}`,
};

export const MARKER: ProgramSource = {
  name: 'globe_marker',
  vertex: `${POINT_VERTEX}
void main() {
  gl_Position = uMvp * vec4(aPosition, 1.0);
  float pulse = uAnimation.y > 0.5 ? 1.0 + 0.07 * sin(uAnimation.x * 2.4 + aPosition.x * 7.0) : 1.0;
  gl_PointSize = abs(aSize) * pulse * uAnimation.z;
  vColour = aColour;
  vRing = 0.0;
}`,
  fragment: `${HEADER}${ENCODE}
in vec4 vColour;
in float vRing;
out vec4 outColour;
void main() {
  float r = length(gl_PointCoord - 0.5);
  float core = smoothstep(0.24, 0.08, r);
  float ring = (smoothstep(0.5, 0.32, r) - smoothstep(0.31, 0.23, r)) * 0.76;
  vec3 colour = mix(vColour.rgb, mix(vColour.rgb, vec3(1.0), 0.52), core);
  float a = max(core, ring) * vColour.a;
  if (a <= 0.0) discard;
  outColour = vec4(toSrgb(colour), a);
}`,
};

export const BORDER: ProgramSource = {
  name: 'globe_border',
  vertex: `${HEADER}${UNIFORMS}
layout(location = 0) in vec3 aPoint;
layout(location = 1) in vec3 aPrevious;
layout(location = 2) in vec3 aNext;
layout(location = 3) in float aSide;
out vec3 vLocal;
out float vAcross;
out float vFacing;
out float vDay;
vec2 screen(vec4 clip) { return (clip.xy / clip.w * 0.5 + 0.5) * uBorderStyle.yz; }
void main() {
  vec4 clip = uMvp * vec4(aPoint * 1.0008, 1.0);
  vec2 here = screen(clip);
  vec2 before = screen(uMvp * vec4(aPrevious * 1.0008, 1.0));
  vec2 after = screen(uMvp * vec4(aNext * 1.0008, 1.0));
  vec2 incoming = here - before;
  vec2 outgoing = after - here;
  if (length(incoming) < 1e-4) incoming = outgoing;
  if (length(outgoing) < 1e-4) outgoing = incoming;
  if (length(incoming) < 1e-4) { incoming = vec2(1.0, 0.0); outgoing = incoming; }
  incoming = normalize(incoming);
  outgoing = normalize(outgoing);
  vec2 normal = vec2(-outgoing.y, outgoing.x);
  vec2 tangent = normalize(incoming + outgoing);
  vec2 miter = vec2(-tangent.y, tangent.x);
  float stretch = 1.0 / max(dot(miter, normal), 0.5);
  float push = uBorderStyle.x * 0.5 + 1.0;
  vec2 offset = miter * stretch * push * aSide;
  clip.xy += offset / uBorderStyle.yz * 2.0 * clip.w;
  gl_Position = clip;
  vLocal = aPoint;
  vAcross = aSide * push * stretch;
  vec3 n = normalize(mat3(uModel) * aPoint);
  vec3 world = (uModel * vec4(aPoint, 1.0)).xyz;
  vFacing = clamp(dot(n, normalize(vec3(0.0, 0.0, uView.x) - world)), 0.0, 1.0);
  vDay = smoothstep(-0.12, 0.32, dot(n, normalize(uSun.xyz)));
}`,
  fragment: `${HEADER}${UNIFORMS}${ENCODE}${EARTH_SAMPLE}
uniform vec4 uLine;
in vec3 vLocal;
in float vAcross;
in float vFacing;
in float vDay;
out vec4 outColour;
void main() {
  float h = uBorderStyle.x * 0.5;
  float coverage = 1.0 - smoothstep(h - 0.5, h + 0.5, abs(vAcross));
  float land = smoothstep(-0.5, 0.5, texelsToPixels(earthTexels(normalize(vLocal))));
  float a = coverage * land * smoothstep(0.02, 0.18, vFacing) * mix(0.5, 1.0, vDay) * uLine.a;
  if (a <= 0.0) discard;
  outColour = vec4(toSrgb(uLine.rgb) * a, a);
}`,
};

export const ROUTE: ProgramSource = {
  name: 'globe_route',
  vertex: `${POINT_VERTEX}
out float vVisible;
void main() {
  vec4 world = uModel * vec4(aPosition, 1.0);
  gl_Position = uMvp * vec4(aPosition, 1.0);
  gl_PointSize = abs(aSize) * uAnimation.z;
  vColour = aColour;
  vRing = aSize < 0.0 ? 1.0 : 0.0;
  // Seen from the camera, a dot counts only over the globe's disc (fading out 5 % beyond its edge) and
  // where its ground faces the camera.
  vec3 toCamera = vec3(0.0, 0.0, uView.x) - world.xyz;
  vec3 ray = normalize(toCamera);
  float miss = length(world.xyz - ray * dot(world.xyz, ray)) / uView.y;
  float overDisc = 1.0 - smoothstep(1.0, 1.05, miss);
  float facing = dot(normalize(world.xyz), ray);
  vVisible = overDisc * smoothstep(0.0, 0.25, facing);
}`,
  fragment: `${HEADER}${ENCODE}
in vec4 vColour;
in float vRing;
in float vVisible;
out vec4 outColour;
void main() {
  float r = length(gl_PointCoord - 0.5);
  float shape = vRing > 0.5 ? smoothstep(0.5, 0.45, r) * smoothstep(0.36, 0.43, r) : pow(1.0 - smoothstep(0.0, 0.5, r), 1.35);
  float a = shape * vColour.a * vVisible;
  if (a <= 0.0) discard;
  outColour = vec4(toSrgb(vColour.rgb) * a, a);
}`,
};
