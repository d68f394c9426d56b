// The few pieces of the WebDriver protocol that the end-to-end tests share.
import { createServer } from 'node:net';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';

// A private HOME and XDG folders in `root` for the programs a test starts, so that GLib, GTK and WebKit (and the
// web processes they start) keep their caches, data, settings and runtime files there, never in the developer's
// own home. `root` must be a folder only its owner may enter (as mkdtemp makes it).
export function privateHome(root) {
  const folders = { XDG_CACHE_HOME: join(root, 'cache'), XDG_DATA_HOME: join(root, 'data'), XDG_STATE_HOME: join(root, 'state') };
  for (const folder of Object.values(folders)) mkdirSync(folder, { recursive: true });
  return { HOME: root, XDG_CONFIG_HOME: root, XDG_RUNTIME_DIR: root, ...folders };
}

// A loopback port that nothing listens on right now, for WebKitWebDriver to take.
export const freePort = () =>
  new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });

// One WebDriver command; answers the reply's value, throws with the driver's error otherwise.
export async function webdriver(base, method, path, body) {
  const response = await fetch(base + path, {
    method,
    headers: { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const reply = await response.json();
  if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${JSON.stringify(reply)}`);
  return reply.value;
}
