// Pulls one of the demo engine's controls on its own socket, as a second client of the engine would write a
// request: one frame (a four-byte big-endian length, then the JSON body), answered by the frame with its id.
// The engine tells the client under test of the change by its events.
import { connect } from 'node:net';
import { join } from 'node:path';

// `root` is the client run's private folder, whose "pipe" folder holds the engine's socket.
export function pullEngineControl(root, op, params = {}) {
  return new Promise((resolve, reject) => {
    const socket = connect(join(root, 'pipe', 'OrtaVo.Control.v1'));
    const body = Buffer.from(JSON.stringify({ ...params, id: 'control', op }));
    const head = Buffer.alloc(4);
    head.writeUInt32BE(body.length);
    let read = Buffer.alloc(0);
    socket.on('connect', () => socket.write(Buffer.concat([head, body])));
    socket.on('data', (chunk) => {
      read = Buffer.concat([read, chunk]);
      while (read.length >= 4 && read.length >= 4 + read.readUInt32BE(0)) {
        const length = read.readUInt32BE(0);
        const frame = JSON.parse(read.subarray(4, 4 + length).toString('utf8'));
        read = read.subarray(4 + length);
        if (frame.id !== 'control') continue;
        socket.destroy();
        if (frame.ok) resolve(frame);
        else reject(new Error(`${op} refused: ${JSON.stringify(frame.error)}`));
        return;
      }
    });
    socket.on('error', reject);
    socket.on('close', () => reject(new Error(`the engine hung up before answering ${op}`)));
  });
}
