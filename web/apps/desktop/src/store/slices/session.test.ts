import { describe, expect, it, vi } from 'vitest';
import { deferred, engineError, harness, kinds, reduce, settle, stateWith } from '../../../test/store-harness';
import { location } from '../../../test/locations';
import { GENERIC_ERROR } from '../app-error';
import type { AppState } from '../state';
import type { Refusal } from './auth';
import type { Action } from '../types';
import { DEFAULT_SAMPLE } from './latency';
import { standingOf } from './session';
import { webChallenge } from '../web-sign-in';

const issued = (generation: number, uri = 'https://auth.test/a'): Action => ({
  type: 'session.webSignInIssued',
  generation,
  requestId: 'w1',
  authorizationUri: uri,
  expiresAtUnixMs: null,
});

describe('web sign-in', () => {
  it('runs from request to issue to a result of the same request', () => {
    const start = reduce(stateWith({}), { type: 'session.webSignInRequested' });
    expect(start.effects).toEqual([{ kind: 'auth.beginWebSignIn', generation: 1, restart: false }]);
    const open = reduce(start.state, issued(1));
    expect(open.effects).toEqual([{ kind: 'auth.openWebSignInPage', generation: 1, uri: 'https://auth.test/a' }]);
    const done = reduce(open.state, { type: 'session.established', webRequestId: 'w1', accountLabel: 'acct', enrollmentProblem: null });
    expect(done.state.session).toMatchObject({
      isAuthenticated: true,
      web: { kind: 'none', lastRequestId: 'w1' },
      signInInFlight: false,
      webSignInGeneration: 2,
    });
    expect(kinds(done.effects).slice(0, 7)).toEqual([
      'auth.revealAfterWebSignIn',
      'api.loadCatalog',
      'api.loadPreferences',
      'api.loadDevices',
      'api.loadAccount',
      'ipc.requestStatus',
      'ipc.requestCapabilities',
    ]);
  });

  it('a result that arrives after the user cancelled is dropped, and the page cannot come back', () => {
    const open = reduce(stateWith({}), { type: 'session.webSignInRequested' }, issued(1)).state;
    const cancelled = reduce(open, { type: 'session.signInCancelRequested' });
    expect(kinds(cancelled.effects)).toEqual(['auth.cancelSignIn']);
    const late = reduce(cancelled.state, {
      type: 'session.established',
      webRequestId: 'w1',
      accountLabel: 'acct',
      enrollmentProblem: null,
    });
    expect(late.state).toBe(cancelled.state);
    const restored = reduce(cancelled.state, {
      type: 'session.webSignInRestored',
      generation: 0,
      requestId: 'w1',
      authorizationUri: 'https://auth.test/a',
      expiresAtUnixMs: null,
    });
    expect(restored.state).toBe(cancelled.state);
  });

  it('an issue for an older generation is ignored', () => {
    const restarted = reduce(stateWith({}), { type: 'session.webSignInRequested' }, { type: 'session.webSignInRestartRequested' }).state;
    expect(reduce(restarted, issued(1)).state).toBe(restarted);
    expect(reduce(restarted, issued(2)).state.session.web.kind).toBe('waiting');
  });

  it('a page that could not be opened keeps its address with the failure; a late or foreign failure is dropped', () => {
    const open = reduce(stateWith({}), { type: 'session.webSignInRequested' }, issued(1)).state;
    const failed = (generation: number, uri: string) =>
      ({ type: 'session.webSignInPageFailed', generation, uri, failure: 'failed' }) as const satisfies Action;
    const kept = reduce(open, failed(1, 'https://auth.test/a')).state;
    expect(webChallenge(kept.session.web)).toEqual({
      authorizationUri: 'https://auth.test/a',
      expiresAtUnixMs: null,
      openFailure: 'failed',
    });
    expect(reduce(kept, { type: 'session.webSignInAddressCopied' }).effects).toEqual([
      { kind: 'auth.copyWebSignInAddress', text: 'https://auth.test/a' },
    ]);
    for (const late of [failed(0, 'https://auth.test/a'), failed(1, 'https://auth.test/other')])
      expect(reduce(open, late).state).toBe(open);
    const cancelled = reduce(kept, { type: 'session.signInCancelRequested' }).state;
    expect(reduce(cancelled, failed(1, 'https://auth.test/a')).state).toBe(cancelled);
    expect(reduce(cancelled, { type: 'session.webSignInAddressCopied' }).effects).toEqual([]);
  });

  it('a refused web sign-in keeps the reason on the page', () => {
    const open = reduce(stateWith({}), { type: 'session.webSignInRequested' }, issued(1)).state;
    const ended = reduce(open, { type: 'session.webSignInEnded', requestId: 'w1', reason: 'denied' }).state;
    expect(ended.session).toMatchObject({ web: { kind: 'ended', requestId: 'w1', reason: 'denied' }, signInInFlight: false });
  });

  it('moves through its named states, and an end of any of them remembers the request', () => {
    const seen: string[] = [];
    let state = stateWith({});
    const step = (action: Action) => {
      state = reduce(state, action).state;
      seen.push(state.session.web.kind);
    };
    step({ type: 'session.webSignInRequested' });
    step(issued(1));
    step({ type: 'session.webSignInEnded', requestId: 'w1', reason: 'expired' });
    step({ type: 'session.webSignInRestartRequested' });
    step(issued(3));
    step({ type: 'session.signInCancelRequested' });
    expect(seen).toEqual(['starting', 'waiting', 'ended', 'starting', 'waiting', 'none']);
    expect(state.session.web).toEqual({ kind: 'none', lastRequestId: 'w1' });
    expect(state.session.dismissedWebUri).toBe('https://auth.test/a');
  });
});

describe('device sign-in', () => {
  it.each([
    ['the complete page', 'https://v.test/?code=AB', 'https://v.test/?code=AB'],
    ['the plain page when the complete one is blank', '  ', 'https://v.test/'],
  ])('opens %s', (_name, complete, opened) => {
    const { effects } = reduce(
      stateWith({}),
      { type: 'session.signInRequested' },
      {
        type: 'session.signInCodeIssued',
        userCode: 'AB',
        verificationUri: 'https://v.test/',
        verificationUriComplete: complete,
        expiresAtUnixMs: null,
      },
    );
    expect(effects).toContainEqual({ kind: 'auth.openSignInPage', uri: opened });
  });

  it('opens no page when both are blank', () => {
    const { effects } = reduce(stateWith({}), {
      type: 'session.signInCodeIssued',
      userCode: 'AB',
      verificationUri: '',
      verificationUriComplete: null,
      expiresAtUnixMs: null,
    });
    expect(kinds(effects)).not.toContain('auth.openSignInPage');
  });

  it('a rejected code fails the attempt with the activation text', async () => {
    const h = harness({ engine: { 'auth.activate': engineError('E_AUTH_REJECTED') } });
    h.store.dispatch({ type: 'session.activationSubmitted', code: '123456' });
    await settle();
    expect(h.store.getState().session.lastError).toEqual({
      messageKey: 'auth.activation.rejected',
      safeCode: 'E_AUTH_REJECTED',
      retryable: true,
    });
    expect(h.store.getState().session.signInInFlight).toBe(false);
  });

  it('a cancel reaches the engine before the next begin', async () => {
    const cancel = deferred<Record<string, unknown>>();
    const h = harness({
      engine: { 'auth.cancel': () => cancel.promise, 'auth.begin': { userCode: 'X', verificationUri: 'https://v.test/' } },
    });
    h.store.dispatch({ type: 'session.signInRequested' });
    await settle();
    h.store.dispatch({ type: 'session.signInCancelRequested' });
    h.store.dispatch({ type: 'session.signInRequested' });
    await settle();
    expect(h.ops()).toEqual(['auth.begin', 'auth.cancel']);
    cancel.resolve({});
    await vi.waitFor(() => expect(h.ops()).toEqual(['auth.begin', 'auth.cancel', 'auth.begin']));
  });
});

describe('account', () => {
  const signedIn = (label: string): AppState =>
    reduce(
      stateWith({
        catalog: { locations: [location('de-1'), location('proxy:p1'), location('selfhost:s1')], selectedLocationId: 'de-1' },
        favorites: { ids: ['de-1', 'proxy:p1'] },
      }),
      { type: 'session.established', accountLabel: label, enrollmentProblem: null },
    ).state;

  it('signing in to another account clears favourites and fleet locations but keeps private ones', () => {
    const switched = reduce(
      { ...signedIn('a'), favorites: { ...signedIn('a').favorites, ids: ['de-1'] } },
      { type: 'session.established', accountLabel: 'b', enrollmentProblem: null },
    ).state;
    expect(switched.catalog.locations.map((l) => l.id)).toEqual(['proxy:p1', 'selfhost:s1']);
    expect(switched.favorites.ids).toEqual([]);
    const same = reduce(signedIn('a'), { type: 'session.established', accountLabel: 'a', enrollmentProblem: null }).state;
    expect(same.catalog.locations).toHaveLength(3);
  });

  it.each([
    ['a first sign-in', null, 'a', false],
    ['another account', 'a', 'b', false],
    ['the same account again', 'a', 'a', true],
  ])('latencies measured before %s stay only while the account is the same', (_name, before, after, kept) => {
    const start = before === null ? stateWith({}) : signedIn(before);
    const measured: AppState = {
      ...start,
      latency: { ...start.latency, samples: { 'de-1': { ...DEFAULT_SAMPLE, state: 'fresh', medianMs: 40 } } },
    };
    const next = reduce(measured, { type: 'session.established', accountLabel: after, enrollmentProblem: null }).state;
    expect(next.latency.samples['de-1'] !== undefined).toBe(kept);
  });

  it.each([
    [null, 'active', 'active'],
    ['ACTIVE', 'quota_exceeded', 'quotaExceeded'],
    ['active', 'surprise', 'unknown'],
    ['pending_deletion', 'active', 'pendingDeletion'],
    ['suspended', 'active', 'suspended'],
    ['frozen', 'active', 'unknown'],
  ])('account %s with entitlement %s stands %s', (account, entitlement, standing) => {
    expect(standingOf(account, entitlement)).toBe(standing);
  });

  it('loads the entitlement, and an answer after a sign-out is dropped', async () => {
    const answer = deferred<Record<string, unknown>>();
    const h = harness({ engine: { 'account.status': () => answer.promise, 'auth.sign-out': {} } });
    h.store.dispatch({ type: 'session.established', accountLabel: 'a', enrollmentProblem: null });
    h.store.dispatch({ type: 'session.signOutConfirmed' });
    await settle();
    answer.resolve({ entitlement: { status: 'active' }, standing: 'ok', ortavoId: ' OV-1 ' });
    await settle();
    expect(h.types()).not.toContain('session.entitlementLoaded');
    expect(h.store.getState().session.isAuthenticated).toBe(false);
  });

  it('maps the account status', async () => {
    const h = harness({
      engine: {
        'account.status': { entitlement: { status: 'trial', deviceLimit: 5 }, standing: 'blocked', ortavoId: ' OV-1 ', plans: [] },
      },
    });
    h.store.dispatch({ type: 'session.established', accountLabel: 'a', enrollmentProblem: null });
    await vi.waitFor(() => expect(h.store.getState().session.standing).toBe('suspended'));
    expect(h.store.getState().session).toMatchObject({
      ortavoId: 'OV-1',
      entitlementStatus: 'trial',
      deviceLimit: 5,
      entitlementExpired: false,
    });
  });

  it('sign-out asks, then stops the tunnel and always ends signed out', async () => {
    const asked = reduce(signedIn('a'), { type: 'session.signOutRequested' }).state;
    expect(asked.shell.confirmation?.confirm).toEqual({ type: 'session.signOutConfirmed' });
    const h = harness({ engine: { stop: { tunnel: { state: 'stopped' } }, 'auth.sign-out': engineError('E_INTERNAL') }, initial: asked });
    h.store.dispatch({ type: 'shell.confirmationAccepted' });
    await vi.waitFor(() => expect(h.types()).toContain('session.cleared'));
    expect(h.ops().slice(0, 2)).toEqual(['stop', 'auth.sign-out']);
  });
});

describe('e-mail forms', () => {
  const refused = (refusal: Refusal, step: object = { kind: 'signIn' }) =>
    reduce(stateWith({ auth: { step: step as never, isBusy: true } }), { type: 'auth.refused', refusal, nowUnixMs: 1000 }).state.auth
      .failure;

  it.each<[Refusal, object, object]>([
    [{ safeCode: 'E_AUTH_REJECTED', reason: null, retryAfterMs: null }, { kind: 'signIn' }, { kind: 'invalidCredentials' }],
    [{ safeCode: 'E_SIGNIN_CODE_REJECTED', reason: null, retryAfterMs: null }, { kind: 'signInCode' }, { kind: 'invalidSignInCode' }],
    [{ safeCode: 'E_AUTH_REJECTED', reason: 'unconfirmed', retryAfterMs: null }, { kind: 'signIn' }, { kind: 'addressUnconfirmed' }],
    [{ safeCode: 'E_AUTH_THROTTLED', reason: null, retryAfterMs: 30000 }, { kind: 'signIn' }, { kind: 'blocked', untilUnixMs: 31000 }],
    [{ safeCode: 'E_AUTH_THROTTLED', reason: null, retryAfterMs: null }, { kind: 'signIn' }, { kind: 'serverUnavailable' }],
    [{ safeCode: 'E_NETWORK', reason: null, retryAfterMs: null }, { kind: 'signIn' }, { kind: 'offline' }],
    [{ safeCode: null, reason: null, retryAfterMs: null }, { kind: 'signIn' }, { kind: 'serverUnavailable' }],
  ])('refusal %o on %o is %o', (refusal, step, failure) => {
    expect(refused(refusal, step)).toEqual(failure);
  });

  it('a throttled refusal ends the busy state and blocks for its time', () => {
    const auth = reduce(stateWith({ auth: { isBusy: true } }), {
      type: 'auth.refused',
      refusal: { safeCode: 'E_AUTH_THROTTLED', reason: null, retryAfterMs: 30000 },
      nowUnixMs: 1000,
    }).state.auth;
    expect(auth.isBusy).toBe(false);
    expect(auth.failure).toEqual({ kind: 'blocked', untilUnixMs: 31000 });
  });

  it.each([
    ['accepted', { accepted: true }, 'auth.resendAccepted'],
    ['not accepted', { accepted: false }, 'auth.refused'],
    ['unknown to the engine', undefined, 'auth.unavailable'],
    ['refused with a reason', engineError('E_INVALID_PARAMS', { reason: 'invalid_address' }), 'auth.refused'],
  ])('resend %s', async (_name, reply, outcome) => {
    const h = harness({ engine: reply === undefined ? {} : { 'auth.resendVerification': reply } });
    h.store.dispatch({ type: 'auth.resendRequested', email: 'a@b.test' });
    await settle();
    expect(h.calls).toEqual([{ op: 'auth.resendVerification', params: { email: 'a@b.test' } }]);
    expect(h.types()).toContain(outcome);
    expect(h.store.getState().auth.isBusy).toBe(false);
    // The address is the only thing the effect carries, and it never lands in the state.
    expect(JSON.stringify(h.store.getState())).not.toContain('a@b.test');
  });

  it('a guest keeps the guest access after signing out, and signing in forgets the choice', () => {
    const guest = reduce(stateWith({}), { type: 'auth.guestChosen' });
    expect(guest.effects).toContainEqual({ kind: 'authFlow.saveGuestChoice', chosen: true });
    const inside = reduce(guest.state, { type: 'session.established', accountLabel: 'a', enrollmentProblem: null });
    expect(inside.effects).toContainEqual({ kind: 'authFlow.saveGuestChoice', chosen: false });
    expect(inside.state.auth.access).toBe('account');
    const out = reduce({ ...guest.state, session: { ...guest.state.session, isAuthenticated: true } }, { type: 'session.cleared' }).state;
    expect(out.auth.access).toBe('guest');
  });

  it('a sign-in failure is journalled', () => {
    const { effects } = reduce(stateWith({}), { type: 'session.failed', error: GENERIC_ERROR });
    expect(effects).toContainEqual({
      kind: 'journal.failed',
      source: 'session.failed',
      safeCode: null,
      messageKey: 'common.error.generic',
    });
  });
});
