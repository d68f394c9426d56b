// "My servers" end to end against the dev engine's demo mode: the real client under WebKitWebDriver checks a
// new machine, confirms its host key, deploys and follows the stages to the outcome, shares the server, revokes
// the access it issued, and removes the server; every step read from what the page shows.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startClient, until } from './client_run.mjs';

const { ROAD_APP: app, ROAD_ENGINE: engine } = process.env;

const VIEW = `
  const q = (selector) => document.querySelector(selector);
  return {
    signIn: q('[data-testid="auth"]') !== null,
    home: q('[data-testid="home"]') !== null,
    list: q('[data-testid="ownServers"] .ov-own__hero') !== null && q('[data-testid="ownServers.wizard"]') === null,
    step: q('[data-testid="ownServers.wizard"]')?.dataset.step ?? null,
    probe: q('[data-testid="ownServers.probe"]')?.dataset.outcome ?? null,
    trust: q('[data-testid="ownServers.access.trust"]') !== null,
    confirmed: q('[data-testid="ownServers.probe.confirmed"]')?.textContent ?? null,
    primary: q('[data-testid="ownServers.access.primary"]')?.textContent ?? null,
    percent: q('[data-testid="ownServers.progress.percent"]')?.textContent ?? null,
    outcome: q('[data-testid="ownServers.outcome"]')?.dataset.outcome ?? null,
    share: q('[data-testid="ownServers.share"]') !== null,
    qr: q('[data-testid="ownServers.document.qr"] svg') !== null,
    revoke: q('[data-testid^="ownServers.grant."][data-testid$=".revoke"]')?.dataset.testid ?? null,
    revocation: q('[data-testid="ownServers.revocation"]')?.dataset.outcome ?? null,
    revoked: q('[data-testid="ownServers.revoked"]')?.textContent ?? null,
    confirmation: q('[data-testid="confirmation"]')?.textContent ?? null,
    settings: q('[data-testid="ownServers.settings"]') !== null,
    removal: q('[data-testid="ownServers.removal.outcome"]')?.textContent ?? null,
    servers: [...document.querySelectorAll('[data-testid^="ownServers.server."]')].map((row) => row.textContent),
  };`;

// The confirmation's button: the shell's own dialog, or the own-server one where the shell has none.
const CONFIRM = '[data-testid="confirmation.confirm"]';

// A click in the page itself, for controls of which two copies exist (the tab bar and the side bar).
const press = (selector) => `const all = [...document.querySelectorAll('${selector}')];
  const shown = all.find((element) => element.offsetParent !== null) ?? all[0];
  shown.click();
  return true;`;

test('deploys a server through the wizard, shares it, revokes the access and removes it', { timeout: 90000 }, async () => {
  assert.ok(app && engine, 'ROAD_APP and ROAD_ENGINE name the programs');
  const client = await startClient({ trayHost: false });
  const view = () => client.run(VIEW);
  try {
    await until('the sign-in screen', async () => (await view()).signIn);
    await client.type('[data-testid="auth.email"]', 'demo@ortavo.test');
    await client.type('[data-testid="auth.password"]', 'ortavo-demo');
    await client.click('[data-testid="auth.submit"]');
    await until('the home screen', async () => (await view()).home);

    // Settings, then "My servers": the demo's servers are listed.
    await client.run(press('[data-testid="tab.settings"]'));
    await until('the settings hub', async () =>
      client.run(`return document.querySelector('[data-testid="settings.row.serverDeploy"]') !== null;`),
    );
    await client.run(press('[data-testid="settings.row.serverDeploy"]'));
    const list = await until('the list of servers', async () => {
      const seen = await view();
      return seen.list && seen.servers.length > 0 && seen;
    });
    assert.ok(
      list.servers.some((row) => row.includes('Frankfurt box')),
      list.servers.join(' | '),
    );

    // The wizard: address and password, then the check asks about the host key.
    await client.click('[data-testid="ownServers.add.ssh"]');
    await until('the access step', async () => (await view()).step === 'access');
    await client.type('[data-testid="ownServers.access.address"]', '192.0.2.50');
    await client.type('[data-testid="ownServers.access.credential.password"]', 'demo-password');
    await client.click('[data-testid="ownServers.access.primary"]');
    await until('the host-key question', async () => (await view()).trust);

    // Trusting the key checks again with it; the engine no longer asks, and the key shows as confirmed.
    await client.click('[data-testid="ownServers.access.trust"]');
    const checked = await until('the confirmed key', async () => {
      const seen = await view();
      return seen.confirmed && seen.probe === 'reached' && seen;
    });
    assert.match(checked.confirmed, /^Key confirmed · SHA256:/);
    assert.equal(checked.primary, 'Continue');
    await client.click('[data-testid="ownServers.access.primary"]');
    await until('the plan step', async () => (await view()).step === 'choosePlan');

    // Deploying with the trusted key goes straight to the stages, which move to the outcome.
    await client.click('[data-testid="ownServers.plan.deploy"]');
    await until('the progress step with moving stages', async () => {
      const seen = await view();
      return seen.step === 'deploying' && seen.percent !== null && seen.percent !== '—' && seen.percent !== '0%';
    });
    const done = await until(
      'the outcome',
      async () => {
        const seen = await view();
        return seen.step === 'outcome' && seen;
      },
      45000,
    );
    assert.equal(done.outcome, 'success');

    // Sharing, once the reloaded list has the server ready: a new access with its QR code.
    await until('the share action', async () =>
      client.run(`return document.querySelector('[data-testid="ownServers.outcome.share"]') !== null;`),
    );
    // The outcome's actions come in with a motion; a click in the page does not wait for it to settle.
    await client.run(press('[data-testid="ownServers.outcome.share"]'));
    await until('the share screen', async () => (await view()).share);
    await until('the issue button to be ready', async () =>
      client.run(`return !document.querySelector('[data-testid="ownServers.share.issue"]').disabled;`),
    );
    await client.click('[data-testid="ownServers.share.issue"]');
    await until('the issued access with its QR code', async () => (await view()).qr);

    // Revoking it from the users tab: confirmed, followed step by step, then shown as revoked.
    await client.click('[data-testid="ownServers.share.tab.users"]');
    const row = await until('the grant row', async () => (await view()).revoke);
    await client.click(`[data-testid="${row}"]`);
    await until('the confirmation', async () => (await view()).confirmation);
    await client.click(CONFIRM);
    const revoked = await until('the revoked row', async () => (await view()).revoked);
    assert.match(revoked, /Access for “Device 1” revoked/);

    // Removing: erase the VPN, follow the removal, then forget the server.
    await client.run(press('[data-testid="ownServers.share.back"]'));
    await until('the server settings', async () => (await view()).settings);
    await client.click('[data-testid="ownServers.removal.erase"]');
    await until('the erase confirmation', async () => (await view()).confirmation);
    await client.click(CONFIRM);
    const removal = await until('the removal outcome', async () => (await view()).removal, 45000);
    assert.match(removal, /The VPN and its settings are gone from the server\./);
    await client.click('[data-testid="ownServers.removal.forget"]');
    await until('the forget confirmation', async () => (await view()).confirmation);
    await client.click(CONFIRM);
    const after = await until('the list without it', async () => {
      const seen = await view();
      return seen.list && seen;
    });
    assert.equal(after.servers.length, list.servers.length, 'back to the servers the demo started with');
    await client.end(false);
  } catch (error) {
    await client.end(true);
    throw error;
  }
});
