// Engine events into the page, through the real client (a benchmark that prints figures, not a test): the dev
// engine floods small events, the host relays them to the main window, and a subscriber in the page counts
// them, checking that none is lost or out of order; each round's rate runs from the first event's arrival in
// the page to the last's. Beside it, the host's own yardstick: events into the host's channel, from ipc_bench's
// event part, with the same event body. Run it on a display of its own:
//   scripts/with-display env ROAD_APP=build/src/ortavo ROAD_ENGINE=build/tools/dev-engine/ortavo-dev-engine \
//     IPC_BENCH=build/tests/ipc_bench node tests/bench/page_events_bench.mjs [ROUNDS]
// (without IPC_BENCH the host's figure is left out).
import { execFileSync } from 'node:child_process';
import { sleep, startClient, until } from '../e2e/client_run.mjs';
import { floodProgress, floodScript, startFlood, subscribeCounter } from '../e2e/event_flood.mjs';

const rounds = Math.max(1, Number(process.argv[2] ?? 5));
const perRound = 300000;
// The body ipc_bench's event part relays.
const members = { up: 1 };
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const client = await startClient({ script: floodScript(perRound, members, rounds + 1), trayHost: false });
const rates = [];
let failed = false;
try {
  await until('the embedded page', () =>
    client.run(`return document.getElementById('root')?.childElementCount > 0 && !!window.__ORTAVO__;`),
  );
  await subscribeCounter(client, until);
  console.log(`events into the page, ${perRound} events a round (the first round warms up)`);
  console.log(`${'round'.padStart(5)} ${'events/s'.padStart(14)}`);
  for (let round = 0; round <= rounds; round++) {
    await startFlood(client);
    let progress;
    do {
      await sleep(200);
      progress = await floodProgress(client);
    } while (progress.count < perRound && progress.disorder === null);
    if (progress.disorder !== null) throw new Error(`events out of order: ${JSON.stringify(progress.disorder)}`);
    const rate = (perRound - 1) / ((progress.lastAt - progress.firstAt) / 1000);
    if (round > 0) {
      rates.push(rate);
      console.log(`${String(round).padStart(5)} ${rate.toFixed(0).padStart(14)}`);
    }
  }
  console.log(
    `page events/s: median ${median(rates).toFixed(0)}, spread ${Math.min(...rates).toFixed(0)} to ` +
      `${Math.max(...rates).toFixed(0)} (aim: at least 100000)`,
  );
} catch (error) {
  failed = true;
  console.error(String(error));
} finally {
  await client.end(failed);
}

if (!failed && process.env.IPC_BENCH) {
  const output = execFileSync(process.env.IPC_BENCH, ['--part', 'events', '--rounds', String(rounds)], {
    encoding: 'utf8',
  });
  const host = /^events\/s: median (\d+)/m.exec(output);
  console.log(`host's channel events/s (ipc_bench): median ${host ? host[1] : 'not found'}`);
  if (host) console.log(`page to host: ${(median(rates) / Number(host[1])).toFixed(2)}`);
}
process.exitCode = failed ? 1 : 0;
