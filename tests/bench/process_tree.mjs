// CPU time and wake-ups of a process and all its descendants, read from /proc: a thread's voluntary context
// switches are its sleeps, so each one is a later wake-up.
import { readdirSync, readFileSync } from 'node:fs';

const TICKS = 100; // USER_HZ

const read = (path) => {
  try {
    return readFileSync(path, 'utf8');
  } catch {
    return null;
  }
};

// The fields after the command name (which may hold spaces) of /proc/<pid>/stat.
const statFields = (text) => text.slice(text.lastIndexOf(')') + 2).split(' ');

function descendants(root) {
  const parent = new Map();
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    const stat = read(`/proc/${pid}/stat`);
    if (stat) parent.set(Number(pid), Number(statFields(stat)[1]));
  }
  const tree = [root];
  for (let i = 0; i < tree.length; i++) for (const [pid, ppid] of parent) if (ppid === tree[i]) tree.push(pid);
  return tree;
}

/** Per thread of the tree: process name, thread name, CPU ticks, voluntary switches. */
export function treeSample(root) {
  const threads = new Map();
  for (const pid of descendants(root)) {
    const command = (read(`/proc/${pid}/comm`) ?? '?').trim();
    let tasks = [];
    try {
      tasks = readdirSync(`/proc/${pid}/task`);
    } catch {
      continue;
    }
    for (const tid of tasks) {
      const stat = read(`/proc/${pid}/task/${tid}/stat`);
      const status = read(`/proc/${pid}/task/${tid}/status`);
      if (!stat || !status) continue;
      const fields = statFields(stat);
      threads.set(`${pid}/${tid}`, {
        name: `${command}/${(read(`/proc/${pid}/task/${tid}/comm`) ?? '?').trim()}`,
        ticks: Number(fields[11]) + Number(fields[12]),
        wakes: Number(/voluntary_ctxt_switches:\s+(\d+)/.exec(status)?.[1] ?? 0),
      });
    }
  }
  return threads;
}

/** Prints the tree's CPU share and wake-ups per second between two samples, and its busiest threads. */
export function report(label, before, after, seconds) {
  let ticks = 0;
  let wakes = 0;
  const rows = [];
  for (const [key, now] of after) {
    const then = before.get(key) ?? { ticks: 0, wakes: 0 };
    const row = { name: now.name, ticks: now.ticks - then.ticks, wakes: now.wakes - then.wakes };
    ticks += row.ticks;
    wakes += row.wakes;
    rows.push(row);
  }
  rows.sort((a, b) => b.wakes - a.wakes);
  const cpu = (100 * ticks) / TICKS / seconds;
  console.log(`\n${label}: ${cpu.toFixed(2)} % of a CPU, ${(wakes / seconds).toFixed(1)} wake-ups/s over ${seconds} s (aim: at most 1 %)`);
  for (const row of rows.slice(0, 8))
    console.log(
      `  ${(row.wakes / seconds).toFixed(1).padStart(8)}/s ${((100 * row.ticks) / TICKS / seconds).toFixed(2).padStart(6)} %  ${row.name}`,
    );
}
