// The home screen's globe in the real client: it draws something (the screenshot of its scene is no blank
// area), and with the desktop's reduced motion a flick leaves it standing still.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startClient, until, sleep } from './client_run.mjs';
import { colourCount } from './png_pixels.mjs';

const GLOBE = `const g = document.querySelector('[data-testid="globe"]');
  return g && { mode: g.dataset.globeMode, drawn: g.dataset.globeDrawn === 'true', quality: g.dataset.globeQuality,
    motion: document.documentElement.dataset.motion ?? null };`;

async function signedIn(options) {
  const client = await startClient({ trayHost: false, ...options });
  await until('the sign-in screen', () => client.run(`return document.querySelector('[data-testid="auth"]') !== null`));
  await client.type('[data-testid="auth.email"]', 'demo@ortavo.test');
  await client.type('[data-testid="auth.password"]', 'ortavo-demo');
  await client.click('[data-testid="auth.submit"]');
  // Drawn live, or shown as the static picture where the live renderer cannot run.
  const globe = await until('the globe', async () => {
    const seen = await client.run(GLOBE);
    return seen && (seen.mode === 'static' || seen.drawn) && seen;
  });
  return { client, globe };
}

const shot = (client) => client.elementPixels('[data-testid="home.globe"]');
const same = (a, b) => a.width === b.width && a.height === b.height && a.pixels.equals(b.pixels);

// A flick across the globe's lower part (clear of the header and the connect control), with screenshots
// before it, once the drag's own last frame has landed, and `ms` later.
async function flick(client, ms) {
  // Late answers (latencies that recolour the markers) and, on a busy machine, the drag's last frame can change the
  // picture: each counts as landed once two shots agree, within a time far shorter than any spin that goes on by
  // itself.
  const landed = async (limit) => {
    let picture = await shot(client);
    for (let waited = 0; waited < limit; waited += 150) {
      await sleep(150);
      const next = await shot(client);
      if (same(next, picture)) break;
      picture = next;
    }
    return picture;
  };
  const quality = async () => (await client.run(GLOBE)).quality;
  const before = await landed(3000);
  await client.drag({ x: 60, y: 480 }, { x: 380, y: 480 }, 6);
  let after = await landed(1500);
  let later = after;
  // A renderer too slow for its tier steps down (drawn at half resolution) whenever its pace says so: a picture
  // redrawn at another quality is no motion, so the wait is taken again at the new quality.
  for (let attempt = 0; attempt < 3; attempt += 1) {
    const at = await quality();
    await sleep(ms);
    later = await shot(client);
    if ((await quality()) === at) break;
    after = await landed(1500);
  }
  return { turned: !same(before, after), still: same(after, later), mode: (await client.run(GLOBE)).mode };
}

test('the globe draws, and a drag turns it', { timeout: 90000 }, async (t) => {
  const { client, globe } = await signedIn({});
  try {
    const picture = await shot(client);
    assert.ok(colourCount(picture) > 40, `the globe's area holds a picture (${colourCount(picture)} colours, ${globe.mode})`);
    if (globe.mode === 'live') {
      const after = await flick(client, 0);
      // The pace rule may send a slow renderer to the static picture meanwhile; only a live globe turns.
      if (after.mode === 'live') assert.equal(after.turned, true, 'a drag turns the live globe');
      t.diagnostic(`after the drag the globe was ${after.mode}`);
    }
    await client.end(false);
  } catch (error) {
    await client.end(true);
    throw error;
  }
});

test('with reduced motion a flick leaves the globe still', { timeout: 90000 }, async (t) => {
  const { client, globe } = await signedIn({ gtkSettings: ['gtk-enable-animations=0'] });
  try {
    assert.equal(globe.motion, 'reduced');
    // A drag still turns it by hand, but once the pointer is up nothing moves.
    const after = await flick(client, 500);
    if (after.mode === 'live') assert.equal(after.turned, true, 'a drag turns the globe by hand');
    assert.equal(after.still, true, `the globe stood still (${after.mode})`);
    t.diagnostic(`the globe was ${globe.mode}, then ${after.mode}`);
    await client.end(false);
  } catch (error) {
    await client.end(true);
    throw error;
  }
});
