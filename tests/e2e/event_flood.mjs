// A flood of engine events through the real client into its main window's page, shared by the flood test and
// the page-events benchmark: the engine's script, a counting subscriber in the page, and the interface
// process's memory.
import { readFileSync } from 'node:fs';

// The engine accepts the client, then, `rounds` times over, waits for the page to ask for a flood ("flood.go")
// and sends `count` events named "flood" carrying `members`, as fast as the client reads them, their seqs
// running on from round to round. Requests that the page's own boot makes meanwhile wait until the floods have
// been written, then are answered by the rules.
export const floodScript = (count, members, rounds = 1) => ({
  connections: [
    {
      steps: [
        { do: 'handshake', snapshot: { seq: 0, tunnel: { state: 'stopped' } }, seq: 0 },
        ...Array.from({ length: rounds }, (_, round) => [
          { do: 'await', op: 'flood.go', as: `go${round}` },
          { do: 'reply', to: `go${round}`, body: { ok: true } },
          { do: 'events', name: 'flood', first_seq: 1 + round * count, count, members },
        ]).flat(),
      ],
    },
  ],
});

// Subscribes the page's own counter in place of the page's store. The host keeps one subscriber per window, the
// later replacing the earlier, so the counter subscribes only once the boot has made its own channel (a page's
// channels are numbered from 1 in creation order, and only the boot's subscription makes one): its
// subscription then reaches the host first. The counter checks every "flood" event's seq against the one
// before and keeps the first gap or reversal it sees; `window.__floodRound()` starts a new count (and timing).
export async function subscribeCounter(client, until) {
  await until('the page to subscribe itself', async () => {
    const made = await client.run(`
      window.__floodProbes = (window.__floodProbes || 0) + 1;
      return window.__ORTAVO__.channel(() => {}).__channel > window.__floodProbes;`);
    return made;
  });
  const subscribed = await client.call(`
    const flood = (window.__flood = { count: 0, next: 1, disorder: null, firstAt: 0, lastAt: 0 });
    const onEvent = window.__ORTAVO__.channel((message) => {
      if (message.event !== 'flood') return;
      if (message.seq !== flood.next && flood.disorder === null) flood.disorder = { expected: flood.next, got: message.seq };
      flood.next = message.seq + 1;
      if (flood.count === 0) flood.firstAt = performance.now();
      flood.count++;
      flood.lastAt = performance.now();
    });
    window.__floodRound = () => Object.assign(flood, { count: 0, firstAt: 0, lastAt: 0 });
    return await window.__ORTAVO__.invoke('subscribe_events', { onEvent });`);
  if (subscribed.error !== undefined) throw new Error(`subscribe_events failed: ${JSON.stringify(subscribed.error)}`);
}

// Starts a new count and asks the engine for the next flood; answers when the engine has taken the request.
export async function startFlood(client) {
  const asked = await client.call(`window.__floodRound();
    return await window.__ORTAVO__.invoke('ipc_call', { op: 'flood.go' });`);
  if (asked.error !== undefined) throw new Error(`flood.go failed: ${JSON.stringify(asked.error)}`);
}

export const floodProgress = (client) => client.run('return window.__flood;');

// Resident and peak resident memory of a process, in MiB.
export function memory(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const kib = (key) => Number(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm').exec(status)[1]);
  return { rss: kib('VmRSS') / 1024, peak: kib('VmHWM') / 1024 };
}
