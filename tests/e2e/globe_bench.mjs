// Frame rate of the home globe in the real client under the test display: not a test, a harness that prints
// figures. Run: scripts/with-display env ROAD_APP=build/src/ortavo ROAD_ENGINE=build/tools/dev-engine/ortavo-dev-engine \
//   node tests/e2e/globe_bench.mjs
// It signs in to the demo engine, then measures the page's animation frames while the globe idles (city
// lights) and while it spins after a flick, in the tier that the quality rules chose on this machine (on software
// GL, where the host names its renderer, the static picture from the start). Last, the same web view is emptied to
// one WebGL2 canvas of the globe's size that clears and draws a triangle every frame: the yardstick, a bare WebGL
// page, whose rate the globe's is given against.
import { startClient, until, sleep } from './client_run.mjs';

// Animation frames seen by the page over `ms`: the globe's own frames run on the same thread, so a slow
// draw shows as long intervals here.
const MEASURE = (ms) => `
  const done = arguments[arguments.length - 1];
  const times = [];
  const tick = (t) => { times.push(t); if (t - times[0] < ${ms}) requestAnimationFrame(tick); else done(times); };
  requestAnimationFrame(tick);`;

// Replaces the page by one WebGL2 canvas of the given size that draws a triangle every animation frame.
const BARE_PAGE = `
  const [width, height] = arguments;
  document.head.replaceChildren();
  document.body.replaceChildren();
  document.body.style.cssText = 'margin:0;background:#000';
  const canvas = document.createElement('canvas');
  canvas.width = Math.round(width * devicePixelRatio);
  canvas.height = Math.round(height * devicePixelRatio);
  canvas.style.cssText = 'width:' + width + 'px;height:' + height + 'px';
  document.body.append(canvas);
  const gl = canvas.getContext('webgl2', { antialias: true, depth: true, premultipliedAlpha: true });
  const shader = (type, text) => { const s = gl.createShader(type); gl.shaderSource(s, text); gl.compileShader(s); return s; };
  const program = gl.createProgram();
  gl.attachShader(program, shader(gl.VERTEX_SHADER, '#version 300 es\\nin vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }'));
  gl.attachShader(program, shader(gl.FRAGMENT_SHADER, '#version 300 es\\nprecision mediump float; out vec4 c; void main() { c = vec4(0.1, 0.8, 0.6, 1.0); }'));
  gl.linkProgram(program);
  gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-0.8, -0.8, 0.8, -0.8, 0.0, 0.8]), gl.STATIC_DRAW);
  gl.enableVertexAttribArray(0);
  gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
  const draw = (t) => {
    gl.viewport(0, 0, canvas.width, canvas.height);
    gl.clearColor(0, 0, 0, 1);
    gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
    gl.useProgram(program);
    gl.drawArrays(gl.TRIANGLES, 0, 3);
    requestAnimationFrame(draw);
  };
  requestAnimationFrame(draw);`;

function figures(times) {
  const gaps = times
    .slice(1)
    .map((t, i) => t - times[i])
    .sort((a, b) => a - b);
  const mean = gaps.reduce((sum, gap) => sum + gap, 0) / gaps.length;
  return { fps: +(1000 / mean).toFixed(1), meanMs: +mean.toFixed(2), p95Ms: +gaps[Math.floor(gaps.length * 0.95)].toFixed(2) };
}

const client = await startClient({ trayHost: false });
try {
  await until('the sign-in screen', () => client.run(`return document.querySelector('[data-testid="auth"]') !== null`));
  await client.type('[data-testid="auth.email"]', 'demo@ortavo.test');
  await client.type('[data-testid="auth.password"]', 'ortavo-demo');
  await client.click('[data-testid="auth.submit"]');
  // Drawn live, or shown as the static picture.
  await until('the globe', () =>
    client.run(`const g = document.querySelector('[data-testid="globe"]');
      return g?.dataset.globeDrawn === 'true' || g?.dataset.globeMode === 'static';`),
  );
  const tier = () => client.run(`return document.querySelector('[data-testid="globe"]').dataset.globeQuality`);
  const globe = await client.run(`const g = document.querySelector('[data-testid="globe"]');
    return { mode: g.dataset.globeMode, width: g.clientWidth, height: g.clientHeight, ratio: devicePixelRatio };`);
  console.log('globe', JSON.stringify(globe));
  const measure = async () => {
    const times = await client.call(
      `return await new Promise((resolve) => { ${MEASURE(1500).replace('const done = arguments[arguments.length - 1];', 'const done = resolve;')} });`,
    );
    return figures(times.value);
  };
  // Flicks across the lower part of the globe (clear of the header and the connect control), each measured
  // while the globe spins, until the pace rule has settled the tier.
  for (let round = 0; round < 4; round++) {
    const before = await tier();
    if (before === 'staticImage') break;
    await client.drag({ x: 60, y: 470 }, { x: 380, y: 470 }, 6);
    const seen = await measure();
    console.log(`spinning in the ${before} tier`, JSON.stringify(seen), `then ${await tier()}`);
    await sleep(3000);
  }
  const idle = await measure();
  const settled = await tier();
  console.log('idle', JSON.stringify(idle), `in the ${settled} tier`);
  await client.run(BARE_PAGE, [globe.width, globe.height]);
  const bare = await measure();
  console.log('bare WebGL page of the same size', JSON.stringify(bare));
  console.log(
    `the globe in its ${settled} tier: ${idle.fps} fps, ${((100 * idle.fps) / bare.fps).toFixed(0)} % of the bare page's ${bare.fps} fps (aim: at least 60 %)`,
  );
  await client.end(false);
} catch (error) {
  console.error(error);
  await client.end(true);
  process.exitCode = 1;
}
