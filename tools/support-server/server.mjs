#!/usr/bin/env node
// A stand-in for the support chat service, on loopback only: the chat socket and the attachment blobs over TLS
// with a certificate that only test builds of the client trust, and a control socket (a Unix socket, one JSON
// line per request and per answer) through which the dev engine asks for tickets, history, upload targets and
// download links, and through which tests make the service misbehave.
//
//   node server.mjs --control PATH [--port N] [--agent-delay-ms MS] [--page-origin ORIGIN]
//
// It prints "support-server: listening on https://localhost:<port>" once both sockets listen.
import { readFileSync, rmSync } from 'node:fs';
import { createServer as createHttpsServer } from 'node:https';
import { createServer as createNetServer } from 'node:net';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { WebSocketServer } from 'ws';
import { PROTOCOL, SupportService } from './service.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const MAX_UPLOAD = 10485760;

function options(argv) {
  const result = { port: 0, control: null, agentDelayMs: 900, pageOrigin: 'ortavo-app://localhost', verbose: false };
  for (let i = 0; i < argv.length; i += 1) {
    const arg = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new Error(`${arg} needs a value`);
      return argv[++i];
    };
    if (arg === '--port') result.port = Number(value());
    else if (arg === '--control') result.control = value();
    else if (arg === '--agent-delay-ms') result.agentDelayMs = Number(value());
    else if (arg === '--page-origin') result.pageOrigin = value();
    else if (arg === '--verbose') result.verbose = true;
    else throw new Error(`unknown argument ${arg}`);
  }
  if (!result.control) throw new Error('--control PATH is required');
  return result;
}

const opts = (() => {
  try {
    return options(process.argv.slice(2));
  } catch (error) {
    process.stderr.write(`support-server: ${error.message}\n`);
    process.exit(2);
  }
})();

const log = opts.verbose ? (line) => process.stderr.write(`support-server: ${line}\n`) : () => {};
let service = null;

function cors(request) {
  const origin = request.headers.origin;
  if (origin !== opts.pageOrigin) return {};
  return {
    'access-control-allow-origin': origin,
    'access-control-allow-methods': 'GET, PUT, POST',
    'access-control-allow-headers': 'content-type',
    'access-control-max-age': '600',
    vary: 'origin',
  };
}

function answer(request, response, status, headers = {}, body = '') {
  response.writeHead(status, { 'cache-control': 'no-store', ...cors(request), ...headers });
  response.end(body);
}

function handleHttp(request, response) {
  const url = new URL(request.url ?? '/', 'https://localhost');
  if (request.method === 'OPTIONS') return answer(request, response, 204);
  const upload = /^\/support-blob\/upload\/([0-9a-f-]{36})$/.exec(url.pathname);
  if (upload && (request.method === 'PUT' || request.method === 'POST')) {
    const location = service.takeRedirect('upload');
    if (location !== null) {
      request.resume();
      request.on('end', () => answer(request, response, 307, { location }));
      return undefined;
    }
    const chunks = [];
    let size = 0;
    request.on('data', (chunk) => {
      size += chunk.length;
      if (size > MAX_UPLOAD) {
        answer(request, response, 413);
        request.destroy();
        return;
      }
      chunks.push(chunk);
      if (service.uploadBytesPerS > 0) {
        request.pause();
        setTimeout(() => request.resume(), (chunk.length / service.uploadBytesPerS) * 1000);
      }
    });
    request.on('end', () => {
      if (response.writableEnded) return;
      const type = String(request.headers['content-type'] ?? '')
        .split(';')[0]
        .trim()
        .toLowerCase();
      const status = service.receiveUpload(upload[1], url.searchParams.get('sig'), type, Buffer.concat(chunks));
      log(`upload ${upload[1].slice(-4)} ${status}`);
      answer(request, response, status);
    });
    return undefined;
  }
  const file = /^\/support-blob\/file\/([0-9a-f-]{36})$/.exec(url.pathname);
  if (file && request.method === 'GET') {
    const blob = service.download(file[1], url.searchParams.get('sig'));
    if (!blob) return answer(request, response, 404);
    return answer(request, response, 200, { 'content-type': blob.contentType, 'content-length': String(blob.bytes.length) }, blob.bytes);
  }
  return answer(request, response, 404);
}

const https = createHttpsServer(
  { key: readFileSync(join(here, 'certs/stand-in.key')), cert: readFileSync(join(here, 'certs/stand-in.pem')) },
  handleHttp,
);

const sockets = new WebSocketServer({
  noServer: true,
  maxPayload: 32768,
  handleProtocols: (protocols) => (protocols.has(PROTOCOL) ? PROTOCOL : false),
});

https.on('upgrade', (request, socket, head) => {
  const url = new URL(request.url ?? '/', 'https://localhost');
  const refuse = (status, headers = '') => {
    socket.end(`HTTP/1.1 ${status}\r\n${headers}connection: close\r\ncontent-length: 0\r\n\r\n`);
  };
  if (url.pathname !== '/support-ws') return refuse('404 Not Found');
  const location = service.takeRedirect('socket');
  if (location !== null) return refuse('302 Found', `location: ${location}\r\n`);
  const offered = String(request.headers['sec-websocket-protocol'] ?? '')
    .split(',')
    .map((p) => p.trim());
  if (!offered.includes(PROTOCOL)) return refuse('400 Bad Request');
  const label = service.redeemTicket(url.searchParams.get('ticket') ?? '');
  if (label === null) return refuse('401 Unauthorized');
  sockets.handleUpgrade(request, socket, head, (ws) => {
    log(`socket opened for ${label}`);
    service.attach(ws, label);
  });
  return undefined;
});

// One JSON request per line: {"op", "account", "params"}; one JSON answer per line.
const control = createNetServer((connection) => {
  let pending = '';
  connection.on('data', (chunk) => {
    pending += chunk.toString('utf8');
    let newline;
    while ((newline = pending.indexOf('\n')) >= 0) {
      const line = pending.slice(0, newline);
      pending = pending.slice(newline + 1);
      let reply;
      try {
        const request = JSON.parse(line);
        const op = String(request.op ?? '');
        reply = op.startsWith('control.')
          ? service.control(op, request.params ?? {})
          : service.engineOperation(op, request.account, request.params ?? {});
        log(`control ${op}`);
      } catch (error) {
        reply = { error: 'bad_request', message: String(error.message ?? error) };
      }
      connection.write(JSON.stringify(reply) + '\n');
    }
  });
  connection.on('error', () => {});
});

rmSync(opts.control, { force: true });
https.listen(opts.port, '127.0.0.1', () => {
  const { port } = https.address();
  service = new SupportService({ origin: `https://localhost:${port}`, agentDelayMs: opts.agentDelayMs, log });
  control.listen(opts.control, () => {
    process.stdout.write(`support-server: listening on https://localhost:${port}\n`);
  });
});

const stop = () => {
  service?.close();
  for (const ws of sockets.clients) ws.terminate();
  control.close();
  https.close();
  rmSync(opts.control, { force: true });
  process.exit(0);
};
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
