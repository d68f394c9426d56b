// Starts the support stand-in for a test: its own control socket in a private folder, a port of its own, and
// sockets that trust its certificate. `engine` asks what the dev engine would ask; `control` turns its knobs.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import WebSocket from 'ws';

const here = dirname(fileURLToPath(import.meta.url));
export const certificate = readFileSync(join(here, 'certs/stand-in.pem'));

function ask(path, request) {
  return new Promise((resolve, reject) => {
    const socket = connect(path);
    let reply = '';
    socket.on('data', (chunk) => {
      reply += chunk;
      const end = reply.indexOf('\n');
      if (end < 0) return;
      socket.end();
      resolve(JSON.parse(reply.slice(0, end)));
    });
    socket.on('error', reject);
    socket.write(JSON.stringify(request) + '\n');
  });
}

export async function startStandIn({ agentDelayMs = 50 } = {}) {
  const folder = mkdtempSync(join(tmpdir(), 'ortavo-support-'));
  const controlPath = join(folder, 'control.sock');
  const child = spawn(process.execPath, [join(here, 'server.mjs'), '--control', controlPath, '--agent-delay-ms', String(agentDelayMs)], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const origin = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const match = /listening on (https:\/\/localhost:\d+)/.exec(out);
      if (match) resolve(match[1]);
    });
    child.on('exit', (code) => reject(new Error(`support stand-in ended with ${code}`)));
  });
  return {
    origin,
    controlPath,
    engine: (op, account, params = {}) => ask(controlPath, { op, account, params }),
    control: (op, params = {}) => ask(controlPath, { op: `control.${op}`, params }),
    socketFactory: (url, protocol) => new WebSocket(url, protocol, { ca: certificate }),
    fetchOptions: { ca: certificate },
    async stop() {
      child.kill('SIGTERM');
      await new Promise((resolve) => (child.exitCode !== null ? resolve() : child.once('exit', resolve)));
      rmSync(folder, { recursive: true, force: true });
    },
  };
}
