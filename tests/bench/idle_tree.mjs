// Prints the CPU share and wake-ups of the process tree under PID over SECONDS after SETTLE seconds:
//   node tests/bench/idle_tree.mjs PID SECONDS SETTLE LABEL
import { report, treeSample } from './process_tree.mjs';

const [pid, seconds, settle, label] = process.argv.slice(2);
await new Promise((resolve) => setTimeout(resolve, Number(settle) * 1000));
const before = treeSample(Number(pid));
await new Promise((resolve) => setTimeout(resolve, Number(seconds) * 1000));
report(label, before, treeSample(Number(pid)), Number(seconds));
