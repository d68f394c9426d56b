import { describe, expect, it } from 'vitest';
import { deferred, engineError, harness, kinds, reduce, settle, stateWith } from '../../../test/store-harness';
import type { Device } from '../records/account';
import type { AppState } from '../state';
import type { Action } from '../types';

const device = (id: string, patch: Partial<Device> = {}): Device => ({
  id,
  name: id,
  platform: 'windows',
  lastSeenUnixMs: null,
  isCurrent: false,
  trafficUsedBytes: null,
  ...patch,
});

function signedIn(devices: Partial<AppState['devices']> = {}): AppState {
  return stateWith({
    session: { isAuthenticated: true },
    connection: { link: 'ready' },
    devices: { devices: [device('this', { isCurrent: true }), device('phone')], phase: { kind: 'content' }, ...devices },
  });
}

describe('devices reducer', () => {
  it('a loaded list sets the phase by whether it is empty and ends a refresh', () => {
    const base = signedIn({ refreshing: true });
    const empty = reduce(base, { type: 'devices.loaded', items: [], currentDeviceId: null, limit: 5, slotsToFree: null }).state.devices;
    expect(empty).toMatchObject({ phase: { kind: 'empty', reason: 'devices.empty' }, refreshing: false, limit: 5 });
    const full = reduce(base, { type: 'devices.loaded', items: [device('a')], currentDeviceId: 'a', limit: null, slotsToFree: 1 }).state
      .devices;
    expect(full).toMatchObject({ phase: { kind: 'content' }, currentDeviceId: 'a', slotsToFree: 1 });
  });

  it('a refresh asks the engine only while signed in', () => {
    expect(kinds(reduce(signedIn(), { type: 'devices.refreshRequested' }).effects)).toEqual(['api.loadDevices']);
    const guest = stateWith({ session: { isAuthenticated: false } });
    expect(reduce(guest, { type: 'devices.refreshRequested' }).state).toBe(guest);
  });

  it('revoking asks first, and a dismissed confirmation forgets the device', () => {
    const asked = reduce(signedIn(), { type: 'devices.revokeRequested', deviceId: 'phone' }).state;
    expect(asked.devices.pendingRevokeId).toBe('phone');
    expect(asked.shell.confirmation).toMatchObject({
      titleKey: 'devices.revoke.title',
      confirmKey: 'devices.revoke.confirm',
      destructive: true,
      confirm: { type: 'devices.revokeConfirmed', deviceId: 'phone' },
    });
    const dismissed = reduce(asked, { type: 'shell.confirmationDismissed' }).state;
    expect(dismissed.devices.pendingRevokeId).toBeNull();
    expect(dismissed.shell.confirmation).toBeNull();
  });

  it('a confirmed revocation runs once and its completion lowers the slots to free, never below zero', () => {
    const base = signedIn({ slotsToFree: 1, pendingRevokeId: 'phone' });
    const confirmed = reduce(base, { type: 'devices.revokeConfirmed', deviceId: 'phone' });
    expect(confirmed.effects).toEqual([{ kind: 'api.revokeDevice', deviceId: 'phone' }]);
    expect(reduce(confirmed.state, { type: 'devices.revokeConfirmed', deviceId: 'phone' }).effects).toEqual([]);
    const done = reduce(confirmed.state, { type: 'devices.revokeCompleted', deviceId: 'phone' }).state.devices;
    expect(done).toMatchObject({ slotsToFree: 0, revokeInFlight: [], pendingRevokeId: null });
    expect(done.devices.map((d) => d.id)).toEqual(['this']);
    const again = reduce({ ...confirmed.state, devices: done }, { type: 'devices.revokeCompleted', deviceId: 'this' }).state.devices;
    expect(again.slotsToFree).toBe(0);
  });

  it('a failed revocation clears its mark and shows the error', () => {
    const error = { messageKey: 'common.error.forbidden', safeCode: 'E_FORBIDDEN', retryable: false };
    const state = reduce(signedIn({ revokeInFlight: ['phone'] }), { type: 'devices.revokeFailed', deviceId: 'phone', error }).state.devices;
    expect(state).toMatchObject({ revokeInFlight: [], phase: { kind: 'error', failure: error } });
  });

  it.each([
    ['a blank name is ignored', '   ', false, true],
    ['the current name after trimming closes the editor without a request', ' phone ', false, false],
    ['a new name is sent trimmed', ' Pixel ', true, false],
  ])('%s', (_name, name, sent, editorOpen) => {
    const editing = reduce(signedIn(), { type: 'devices.renameStarted', deviceId: 'phone' }).state;
    const result = reduce(editing, { type: 'devices.renameSubmitted', deviceId: 'phone', name });
    expect(result.effects).toEqual(sent ? [{ kind: 'api.renameDevice', deviceId: 'phone', name: 'Pixel' }] : []);
    expect(result.state.devices.renamingDeviceId).toBe(editorOpen ? 'phone' : null);
  });

  it('a device whose revocation is in flight cannot be renamed', () => {
    const state = signedIn({ revokeInFlight: ['phone'] });
    expect(reduce(state, { type: 'devices.renameStarted', deviceId: 'phone' }).state).toBe(state);
  });
});

describe('devices effects', () => {
  const listed = {
    devices: [
      { id: 'a', displayName: 'Laptop', platform: 'linux', current: false, lastSeenAt: '2026-12-18T10:00:00Z', trafficUsedBytes: 5 },
      { id: 'b', displayName: 'Desk', platform: 'windows', current: true },
      { displayName: 'no id' },
    ],
    limit: 5,
  };

  it('the sign-in loads the devices from "devices.list", mapped, with the current one', async () => {
    const h = harness({ initial: stateWith({ session: { isAuthenticated: true } }), engine: { 'devices.list': listed } });
    h.store.dispatch({ type: 'devices.refreshRequested' });
    await settle();
    expect(h.failed).toEqual([]);
    expect(h.store.getState().devices).toMatchObject({
      currentDeviceId: 'b',
      limit: 5,
      slotsToFree: null,
      refreshing: false,
      devices: [
        {
          id: 'a',
          name: 'Laptop',
          platform: 'linux',
          isCurrent: false,
          lastSeenUnixMs: Date.parse('2026-12-18T10:00:00Z'),
          trafficUsedBytes: 5,
        },
        { id: 'b', name: 'Desk', isCurrent: true, lastSeenUnixMs: null, trafficUsedBytes: null },
      ],
    });
  });

  it('an answer overtaken by a newer request is dropped', async () => {
    const first = deferred<Record<string, unknown>>();
    let calls = 0;
    const h = harness({
      initial: stateWith({ session: { isAuthenticated: true } }),
      engine: { 'devices.list': () => (++calls === 1 ? first.promise : { devices: [{ id: 'new', displayName: 'New' }] }) },
    });
    h.store.dispatch({ type: 'devices.refreshRequested' });
    h.store.dispatch({ type: 'devices.refreshRequested' });
    await settle();
    first.resolve({ devices: [{ id: 'old', displayName: 'Old' }] });
    await settle();
    expect(h.store.getState().devices.devices.map((d) => d.id)).toEqual(['new']);
    expect(h.types().filter((type) => type === 'devices.loaded')).toHaveLength(1);
  });

  it.each([
    ['a revocation brings the revoked device back', { 'devices.revoke': {} }, 'revoke'],
    ['a rename brings the old name back', { 'devices.rename': { name: 'My phone' } }, 'rename'],
  ] as const)('a list asked before %s: it is dropped', async (_name, engine, change) => {
    const list = deferred<Record<string, unknown>>();
    const h = harness({ initial: signedIn(), engine: { ...engine, 'devices.list': () => list.promise } });
    h.store.dispatch({ type: 'devices.refreshRequested' });
    if (change === 'revoke') {
      h.store.dispatch({ type: 'devices.revokeRequested', deviceId: 'phone' });
      h.store.dispatch({ type: 'shell.confirmationAccepted' });
    } else {
      h.store.dispatch({ type: 'devices.renameSubmitted', deviceId: 'phone', name: 'My phone' });
    }
    await settle();
    const changed = h.store.getState().devices.devices;
    list.resolve({
      devices: [
        { id: 'this', displayName: 'this', current: true },
        { id: 'phone', displayName: 'phone' },
      ],
    });
    await settle();
    expect(h.store.getState().devices.devices).toBe(changed);
  });

  it('leaving the account clears its devices and sign-in codes, and late answers for it stay out', async () => {
    const oldCodes = { codes: [{ id: 'c1', label: 'Old phone', createdAt: '2026-12-01T00:00:00Z' }] };
    const shownCode = { list: { kind: 'loaded', codes: [], limit: null }, shown: { code: 'SECRET' } } as unknown as AppState['signInCodes'];
    // The devices and codes lists once the old account's slow answers have landed: the next account's own.
    const leave: [string, AppState, Action, string[], string][] = [
      ['a sign-out', signedIn({ renamingDeviceId: 'phone' }), { type: 'session.cleared' }, [], 'loading'],
      [
        'another account',
        stateWith({ ...signedIn(), session: { isAuthenticated: true, accountLabel: 'old' }, signInCodes: shownCode }),
        { type: 'session.established', accountLabel: 'new', enrollmentProblem: null },
        ['mine'],
        'loaded',
      ],
    ];
    for (const [name, initial, action, devicesAfter, codesAfter] of leave) {
      const late = { devices: deferred<Record<string, unknown>>(), codes: deferred<Record<string, unknown>>() };
      const asked = { devices: 0, codes: 0 };
      const h = harness({
        initial,
        engine: {
          'devices.list': () => (++asked.devices === 1 ? late.devices.promise : { devices: [{ id: 'mine', displayName: 'Mine' }] }),
          'signincode.list': () => (++asked.codes === 1 ? late.codes.promise : { codes: [] }),
        },
      });
      h.store.dispatch({ type: 'devices.refreshRequested' });
      h.store.dispatch({ type: 'signInCodes.loadRequested' });
      await settle();
      h.store.dispatch(action);
      const left = h.store.getState();
      expect(left.devices, name).toMatchObject({ devices: [], phase: { kind: 'loading' }, renamingDeviceId: null });
      expect(left.signInCodes, name).toMatchObject({ list: { kind: 'loading' }, shown: null });
      late.devices.resolve(listed);
      late.codes.resolve(oldCodes);
      await settle();
      expect(
        h.store.getState().devices.devices.map((d) => d.id),
        name,
      ).toEqual(devicesAfter);
      expect(h.store.getState().signInCodes.list, name).toMatchObject({ kind: codesAfter });
      if (codesAfter === 'loaded') expect(h.store.getState().signInCodes.list, name).toMatchObject({ codes: [] });
    }
  });

  it('a failed list is an error phase and is journalled', async () => {
    const h = harness({
      initial: stateWith({ session: { isAuthenticated: true } }),
      engine: { 'devices.list': engineError('E_UNAVAILABLE') },
    });
    h.store.dispatch({ type: 'devices.refreshRequested' });
    await settle();
    expect(h.store.getState().devices.phase).toMatchObject({ kind: 'error', failure: { safeCode: 'E_UNAVAILABLE' } });
    expect(h.log.some((line) => line.startsWith('journalWrite') && line.includes('devices.loadFailed'))).toBe(true);
  });

  it('revoking after the confirmation sends "devices.revoke" and removes the device', async () => {
    const h = harness({ initial: signedIn(), engine: { 'devices.revoke': {} } });
    h.store.dispatch({ type: 'devices.revokeRequested', deviceId: 'phone' });
    expect(h.calls).toEqual([]);
    h.store.dispatch({ type: 'shell.confirmationAccepted' });
    await settle();
    expect(h.calls).toEqual([{ op: 'devices.revoke', params: { deviceId: 'phone' } }]);
    expect(h.store.getState().devices.devices.map((d) => d.id)).toEqual(['this']);
  });

  it('a rename takes the name the engine answers with, and a refusal clears the mark', async () => {
    const h = harness({ initial: signedIn(), engine: { 'devices.rename': { name: 'Pixel 9' } } });
    h.store.dispatch({ type: 'devices.renameSubmitted', deviceId: 'phone', name: 'pixel' });
    await settle();
    expect(h.calls).toEqual([{ op: 'devices.rename', params: { deviceId: 'phone', name: 'pixel' } }]);
    expect(h.store.getState().devices.devices[1]).toMatchObject({ name: 'Pixel 9' });
    const refused = harness({ initial: signedIn(), engine: { 'devices.rename': engineError('E_INVALID_PARAMS') } });
    refused.store.dispatch({ type: 'devices.renameSubmitted', deviceId: 'phone', name: 'x' });
    await settle();
    expect(refused.store.getState().devices).toMatchObject({ renameInFlight: [], phase: { kind: 'error' } });
  });
});

describe('plans', () => {
  it('are asked once for the account route, and mapped from "account.status"', async () => {
    const h = harness({
      initial: stateWith({ session: { isAuthenticated: true } }),
      engine: {
        'account.status': {
          entitlement: { status: 'active' },
          plans: [{ code: 'plus-month', title: 'Plus', durationDays: 30, priceMinor: 699, currency: 'EUR' }],
        },
      },
    });
    h.store.dispatch({ type: 'shell.settingsRouteOpened', route: 'account' });
    await settle();
    expect(h.store.getState().plans).toMatchObject({
      loaded: true,
      loading: false,
      plans: [{ code: 'plus-month', title: 'Plus', durationDays: 30, priceMinor: 699, currency: 'EUR', deviceLimit: null }],
    });
    h.store.dispatch({ type: 'shell.settingsRouteOpened', route: 'hub' });
    h.store.dispatch({ type: 'shell.settingsRouteOpened', route: 'account' });
    await settle();
    expect(h.ops()).toEqual(['account.status']);
  });

  it('a failure keeps the error and stops loading', () => {
    const error = { messageKey: 'common.error.busy', safeCode: 'E_BUSY', retryable: true };
    const state = reduce(stateWith({ plans: { loading: true } }), { type: 'plans.loadFailed', error }).state.plans;
    expect(state).toMatchObject({ loading: false, lastError: error, loaded: false });
  });

  it.each([
    ['a blank plan code does nothing', '  ', []],
    ['a plan code is opened trimmed', ' plus-year ', [{ kind: 'tray.openCheckout', planCode: 'plus-year' }]],
  ])('%s', (_name, planCode, effects) => {
    expect(reduce(stateWith({}), { type: 'shell.checkoutRequested', planCode }).effects).toEqual(effects);
  });
});
