// An engine event flood against the real client: 200,000 events of 4 KB reach the main window's page, every one
// and in order, while the interface process stays within a bound. The host holds only a bounded queue per window
// and stops reading from the engine while the page lags; a host that queued whatever the page had not yet taken
// grew by about 5.5 KB an event (over a gigabyte here).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sleep, startClient, until } from './client_run.mjs';
import { floodProgress, floodScript, memory, startFlood, subscribeCounter } from './event_flood.mjs';

const { ROAD_APP: app, ROAD_ENGINE: engine } = process.env;

const count = 200000;
const members = { pad: 'x'.repeat(4000) };
// Far above what a bounded queue adds (a few MiB per window, the client's channels and buffers), far below what
// queuing the flood takes (about 1 GiB).
const growthLimitMiB = 300;

test('an event flood reaches the page whole and in order while the host stays bounded', { timeout: 600000 }, async () => {
  assert.ok(app && engine, 'ROAD_APP and ROAD_ENGINE name the programs');
  const client = await startClient({ script: floodScript(count, members), trayHost: false });
  try {
    await until('the embedded page', () =>
      client.run(`return document.getElementById('root')?.childElementCount > 0 && !!window.__ORTAVO__;`),
    );
    await subscribeCounter(client, until);
    const pid = await until('the client process id', () => client.pid());
    const before = memory(pid);
    await startFlood(client);

    // The limit is a safety net only: the loop ends when the page has counted every event.
    let progress = null;
    const deadline = Date.now() + 540000;
    for (;;) {
      progress = await floodProgress(client);
      if (progress.count >= count || progress.disorder !== null || Date.now() > deadline) break;
      await sleep(500);
    }
    const after = memory(pid);
    console.log(
      `interface process: ${before.rss.toFixed(0)} MiB before the flood, peak ${after.peak.toFixed(0)} MiB, ` +
        `${after.rss.toFixed(0)} MiB after; ${progress.count} events reached the page`,
    );
    assert.equal(progress.disorder, null, `events out of order: ${JSON.stringify(progress.disorder)}`);
    assert.equal(progress.count, count, 'every event reached the page');
    assert.ok(
      after.peak - before.rss < growthLimitMiB,
      `the interface process grew from ${before.rss.toFixed(0)} MiB to a peak of ${after.peak.toFixed(0)} MiB`,
    );
    await client.end(false);
  } catch (error) {
    await client.end(true);
    throw error;
  }
});
