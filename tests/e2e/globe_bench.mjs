// Frame rate of the home globe in the real client under the test display: not a test, a harness that prints
// figures. Run: scripts/with-display env ROAD_APP=build/src/ortavo ROAD_ENGINE=build/tools/dev-engine/ortavo-dev-engine \
//   node tests/e2e/globe_bench.mjs
// It signs in to the demo engine, then measures the page's animation frames while the globe idles (city
// lights) and while it spins after a flick, in the tier that the quality rules chose on this machine.
import { startClient, until, sleep } from './client_run.mjs';

// Animation frames seen by the page over `ms`: the globe's own frames run on the same thread, so a slow
// draw shows as long intervals here.
const MEASURE = (ms) => `
  const done = arguments[arguments.length - 1];
  const times = [];
  const tick = (t) => { times.push(t); if (t - times[0] < ${ms}) requestAnimationFrame(tick); else done(times); };
  requestAnimationFrame(tick);`;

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
  await until('the globe', () => client.run(`return document.querySelector('[data-testid="globe"]')?.dataset.globeDrawn === 'true'`));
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
  console.log('idle', JSON.stringify(await measure()), `in the ${await tier()} tier`);
  await client.end(false);
} catch (error) {
  console.error(error);
  await client.end(true);
  process.exitCode = 1;
}
