// CPU time and wake-ups of a process and all its descendants, read from /proc: a thread's voluntary context
// switches are its sleeps, so each one is a later wake-up. CPU time comes from schedstat, in nanoseconds: the
// clock ticks of stat count in hundredths of a second, too coarse for a thread that runs a few milliseconds a second.
import { readdirSync, readFileSync } from 'node:fs';

const TICKS = 100; // USER_HZ, for a kernel without schedstat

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

/** Per thread of the tree: process name, thread name, CPU seconds, voluntary switches. */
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
      const ran = read(`/proc/${pid}/task/${tid}/schedstat`);
      threads.set(`${pid}/${tid}`, {
        pid,
        name: `${command}/${(read(`/proc/${pid}/task/${tid}/comm`) ?? '?').trim()}`,
        seconds: ran ? Number(ran.split(' ')[0]) / 1e9 : (Number(fields[11]) + Number(fields[12])) / TICKS,
        wakes: Number(/voluntary_ctxt_switches:\s+(\d+)/.exec(status)?.[1] ?? 0),
      });
    }
  }
  return threads;
}

/** Prints the tree's CPU share and wake-ups per second between two samples, then each process's and its
 *  busiest threads' (a thread named after its process is told apart by its process id). */
export function report(label, before, after, seconds) {
  const share = (cpu) => `${((100 * cpu) / seconds).toFixed(2).padStart(6)} %`;
  const rate = (wakes) => `${(wakes / seconds).toFixed(1).padStart(8)}/s`;
  const rows = [];
  const processes = new Map();
  for (const [key, now] of after) {
    const then = before.get(key) ?? { seconds: 0, wakes: 0 };
    const row = { pid: now.pid, name: now.name, cpu: now.seconds - then.seconds, wakes: now.wakes - then.wakes };
    rows.push(row);
    const sum = processes.get(row.pid) ?? { name: row.name.split('/')[0], cpu: 0, wakes: 0 };
    sum.cpu += row.cpu;
    sum.wakes += row.wakes;
    processes.set(row.pid, sum);
  }
  const cpu = rows.reduce((total, row) => total + row.cpu, 0);
  const wakes = rows.reduce((total, row) => total + row.wakes, 0);
  console.log(
    `\n${label}: ${((100 * cpu) / seconds).toFixed(2)} % of a CPU, ${(wakes / seconds).toFixed(1)} wake-ups/s over ${seconds} s (aim: at most 1 %)`,
  );
  for (const [pid, sum] of [...processes].sort((a, b) => b[1].cpu - a[1].cpu))
    console.log(`  ${rate(sum.wakes)} ${share(sum.cpu)}  process ${sum.name} (${pid})`);
  // The threads that wake most, and any other that takes a tenth of a per cent or more (a JIT worker runs long
  // and seldom).
  rows.sort((a, b) => b.wakes - a.wakes);
  const shown = rows.filter((row, index) => index < 12 || (100 * row.cpu) / seconds >= 0.1);
  for (const row of shown) console.log(`  ${rate(row.wakes)} ${share(row.cpu)}    ${row.name} (${row.pid})`);
}
