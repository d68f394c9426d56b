// The memory a process tree holds by itself: the distinct physical pages its processes have resident, each
// counted once however many of them map it, and none left out for being shared with a process outside the tree
// (the figure that proportional sets share out with whatever else the machine runs). Also the anonymous part of
// it. Reads /proc/PID/smaps (which mappings hold anything) and /proc/PID/pagemap (which frame each page is in);
// the frame numbers need the right to read them (CAP_SYS_ADMIN), without it the figure is "unknown".
//   node tests/bench/tree_pages.mjs PID...     prints "KIB ANON_KIB" or "unknown"
import { closeSync, openSync, readFileSync, readSync } from 'node:fs';

const PAGE_KIB = 4;
const PRESENT = 1n << 63n;
const FRAME = (1n << 55n) - 1n;

// [start, end, anonymous] of each mapping holding resident pages.
function residentMappings(pid) {
  const mappings = [];
  let current = null;
  for (const line of readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
    const range = /^([0-9a-f]+)-([0-9a-f]+) \S+ \S+ \S+ (\d+)\s*(.*)$/.exec(line);
    if (range) {
      const anonymous = range[3] === '0' && !range[4].startsWith('/');
      current = { start: BigInt(`0x${range[1]}`), end: BigInt(`0x${range[2]}`), anonymous };
      continue;
    }
    if (current && line.startsWith('Rss:') && Number(line.split(/\s+/)[1]) > 0) mappings.push(current);
  }
  return mappings;
}

const frames = new Set();
const anonymousFrames = new Set();
let readable = false;
for (const pid of process.argv.slice(2)) {
  let fd;
  try {
    const mappings = residentMappings(pid);
    fd = openSync(`/proc/${pid}/pagemap`, 'r');
    for (const { start, end, anonymous } of mappings) {
      const pages = Number((end - start) / 4096n);
      const chunk = Buffer.alloc(Math.min(pages, 65536) * 8);
      for (let done = 0; done < pages;) {
        const count = Math.min(pages - done, 65536);
        const position = Number((start / 4096n + BigInt(done)) * 8n);
        const got = readSync(fd, chunk, 0, count * 8, position);
        for (let i = 0; i + 8 <= got; i += 8) {
          const entry = chunk.readBigUInt64LE(i);
          if (!(entry & PRESENT)) continue;
          const frame = entry & FRAME;
          if (frame === 0n) continue;
          readable = true;
          frames.add(frame);
          if (anonymous) anonymousFrames.add(frame);
        }
        done += count;
      }
    }
  } catch {
    // A process that ended meanwhile holds nothing any more.
  } finally {
    if (fd !== undefined) closeSync(fd);
  }
}
console.log(readable ? `${frames.size * PAGE_KIB} ${anonymousFrames.size * PAGE_KIB}` : 'unknown');
