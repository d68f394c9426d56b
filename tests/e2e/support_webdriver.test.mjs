// The support chat end to end: the real client under WebKitWebDriver, the demo engine and the support
// stand-in over TLS. A signed-in user writes a new ticket, sees the agent's answer arrive, detaches the
// conversation into its own window, pins it, closes it, and the main window takes the conversation back.
// A pasted picture goes up to the stand-in and comes back as a preview; a large file shows its progress.
// An upload and a handshake redirected to another port are never followed there.
import { createServer } from 'node:net';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startClient, until } from './client_run.mjs';
import { webdriver } from './webdriver_client.mjs';

const { ROAD_APP: app, ROAD_ENGINE: engine } = process.env;
const DEMO_EMAIL = 'demo@ortavo.test';
const DEMO_PASSWORD = 'ortavo-demo';
// A 1 x 1 PNG.
const PIXEL = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYPj/HwADAQH/4HbJ2QAAAABJRU5ErkJggg==';
const PIXEL_BYTES = `Uint8Array.from(atob('${PIXEL}'), (c) => c.charCodeAt(0))`;

const VIEW = `
  const q = (selector) => document.querySelector(selector);
  return {
    signIn: q('[data-testid="auth"]') !== null,
    home: q('[data-testid="home"]') !== null,
    connection: q('.ov-support')?.dataset.connection ?? null,
    intro: q('[data-testid^="support.intro."]')?.dataset.testid ?? null,
    rows: [...document.querySelectorAll('[data-testid="support.feed"] > li[data-side]')].map((li) => ({
      side: li.dataset.side, pending: li.dataset.pending ?? null, body: li.querySelector('.ov-support__body')?.textContent ?? '',
    })),
    detached: q('[data-testid="support.detached"]') !== null,
    label: window.__ORTAVO__?.metadata?.windowLabel ?? null,
  };`;

// Signs in with the demo account and writes the first ticket on the topic VPN; answers once it is sent.
async function openTicket(client, view, body) {
  await until('the sign-in screen', async () => (await view()).signIn);
  await client.type('[data-testid="auth.email"]', DEMO_EMAIL);
  await client.type('[data-testid="auth.password"]', DEMO_PASSWORD);
  await client.click('[data-testid="auth.submit"]');
  await until('the home screen', async () => (await view()).home);

  await client.click('[data-testid="tab.support"]');
  // Over TLS to the stand-in, whose certificate only this test build trusts.
  await until('the live link and the first ticket offer', async () => {
    const seen = await view();
    return seen.connection === 'live' && seen.intro === 'support.intro.empty' && seen;
  });
  await client.click('[data-testid="support.intro.empty.action"]');
  await client.click('[data-testid="support.topic.vpn"]');
  await client.type('[data-testid="support.draft"]', body);
  await client.click('[data-testid="support.send"]');
}

// Pastes one file into the conversation, as a person's clipboard would: `bytes` is a script expression.
const paste = (client, name, type, bytes) =>
  client.run(`
    const data = new DataTransfer();
    data.items.add(new File([${bytes}], '${name}', { type: '${type}' }));
    document.querySelector('[data-testid="support.conversation"]')
      .dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true }));
    return true;`);

test('writes to support, gets an answer, and chats in a detached window', { timeout: 90000 }, async () => {
  assert.ok(app && engine, 'ROAD_APP and ROAD_ENGINE name the programs');
  const client = await startClient({ trayHost: false, supportServer: true });
  let failed = true;
  const view = () => client.run(VIEW);
  try {
    await openTicket(client, view, 'My VPN drops every hour');

    const answered = await until('the agent to answer', async () => {
      const seen = await view();
      return seen.rows.some((row) => row.side === 'operator') && seen;
    });
    assert.deepEqual(
      answered.rows.map((row) => row.side),
      ['mine', 'operator'],
    );
    assert.equal(answered.rows[0].body, 'My VPN drops every hour');
    const state = await client.support.control('state');
    assert.equal(state.accounts[0].threads[0].subject, 'VPN', 'the topic named the ticket');

    // A pasted picture: staged, uploaded to the stand-in over TLS, sent, and shown back as a preview.
    await paste(client, 'image.png', 'image/png', PIXEL_BYTES);
    await until('the upload', async () =>
      client.run(`return document.querySelector('[data-testid^="support.outgoing."]')?.dataset.phase === 'ready';`),
    );
    await client.click('[data-testid="support.send"]');
    await until('the picture in the feed', async () =>
      client.run(`return document.querySelector('.ov-support__preview')?.getAttribute('src')?.startsWith('blob:') ?? false;`),
    );

    // Detached: the main window says where the chat went; the new window shows the same conversation.
    const rows = await until('the answer to the picture', async () => {
      const seen = await view();
      return seen.rows.length === 4 && seen.rows.at(-1).side === 'operator' && seen.rows.length;
    });
    await client.click('[data-testid="support.detach"]');
    await until('the main window to step aside', async () => (await view()).detached);
    const session = await client.session();
    const handles = await until('the support window', async () => {
      const all = await webdriver(session.base, 'GET', `${session.path}/window/handles`);
      return all.length > 1 && all;
    });
    const main = await webdriver(session.base, 'GET', `${session.path}/window`);
    const other = handles.find((handle) => handle !== main);
    await webdriver(session.base, 'POST', `${session.path}/window`, { handle: other });
    const detached = await until('the conversation in its window', async () => {
      const seen = await view();
      return seen.label?.startsWith('support-') && seen.rows.length === rows && seen;
    });
    assert.equal(detached.connection, 'live');
    await client.click('[data-testid="supportWindow.pin"]');
    await until('the pin to hold', async () =>
      client.run(`return document.querySelector('[data-testid="supportWindow.pin"]').getAttribute('aria-pressed') === 'true';`),
    );
    // Pressed after the script has answered: a window that closes under a running script leaves the driver
    // without a result to read.
    await client.run(`setTimeout(() => document.querySelector('.ov-title-bar__button--close').click(), 50); return true;`);

    // The host tells "main" that the window is gone, and the conversation comes back there.
    await webdriver(session.base, 'POST', `${session.path}/window`, { handle: main });
    await until('the conversation back in the main window', async () => {
      const seen = await view();
      return !seen.detached && seen.rows.length === rows;
    });

    // A large file, which the stand-in reads slowly: the page's request reports what it has sent, and the
    // outgoing row shows it until the upload is stored.
    await client.support.control('uploadRate', { bytesPerS: 1500000 });
    await paste(client, 'capture.png', 'image/png', 'new Uint8Array(6000000)');
    const shown = await until('the upload progress', async () =>
      client.run(`return document.querySelector('.ov-support__outgoing [role="progressbar"]')?.getAttribute('aria-valuenow') ?? false;`),
    );
    assert.ok(Number(shown) > 0 && Number(shown) <= 100, `a share of the file is shown as sent (${shown})`);
    await until('the large upload', async () =>
      client.run(`return document.querySelector('[data-testid="support.outgoing.capture.png"]')?.dataset.phase === 'ready';`),
    );
    assert.equal(
      await client.run(
        `return document.querySelector('[data-testid="support.outgoing.capture.png"] [data-testid="support.outgoing.status"]').textContent;`,
      ),
      '6 MB',
    );
    failed = false;
  } finally {
    await client.end(failed);
  }
});

test('follows no upload and no handshake redirected to another port', { timeout: 90000 }, async () => {
  assert.ok(app && engine, 'ROAD_APP and ROAD_ENGINE name the programs');
  // The other origin: a listener of the test's own on both address families, counting whatever reaches it.
  let reached = 0;
  const other = createServer((socket) => {
    reached += 1;
    socket.on('data', (chunk) => (reached += chunk.length));
    socket.on('error', () => {});
    socket.end();
  });
  await new Promise((resolve) => other.listen(0, resolve));
  const elsewhere = `localhost:${other.address().port}`;
  const client = await startClient({ trayHost: false, supportServer: true });
  let failed = true;
  const view = () => client.run(VIEW);
  try {
    await openTicket(client, view, 'Where do my files go?');
    await until('the conversation', async () => (await view()).rows.some((row) => row.side === 'mine' && !row.pending));

    // The upload target answers 307 to the other port: the file never goes there, and the item offers a retry.
    await client.support.control('redirect', { kind: 'upload', location: `https://${elsewhere}/support-blob/upload/x` });
    await paste(client, 'redirected.png', 'image/png', PIXEL_BYTES);
    await until('the refused upload', async () =>
      client.run(`return document.querySelector('[data-testid="support.outgoing.redirected.png"]')?.dataset.phase === 'failed';`),
    );
    assert.equal((await client.support.control('state')).redirects.upload, null, 'the upload met the redirect');
    assert.equal(reached, 0, 'the file went nowhere but to the stand-in');

    // The next handshake answers 302 to the other port: the client refuses it and comes back to the stand-in.
    await client.support.control('redirect', { kind: 'socket', location: `wss://${elsewhere}/support-ws?ticket=elsewhere` });
    await client.support.control('dropSockets');
    await until('the redirected handshake', async () => (await client.support.control('state')).redirects.socket === null);
    await until('the link back at the stand-in', async () => (await view()).connection === 'live');
    assert.equal(reached, 0, 'the chat went nowhere but to the stand-in');
    failed = false;
  } finally {
    await client.end(failed);
    other.close();
  }
});
