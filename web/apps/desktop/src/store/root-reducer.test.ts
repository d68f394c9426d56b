import { describe, expect, it } from 'vitest';
import { GENERIC_ERROR } from './app-error';
import { rootReducer } from './root-reducer';
import { initialAppState, type AppState } from './state';
import type { SessionSlice } from './slices/session';
import type { Action } from './types';
import { NO_WEB_SIGN_IN, type WebSignIn } from './web-sign-in';

const ended = (requestId: string | null): Action => ({ type: 'session.webSignInEnded', requestId, reason: 'failed' });
const established = (webRequestId?: string): Action => ({
  type: 'session.established',
  accountLabel: null,
  enrollmentProblem: null,
  ...(webRequestId !== undefined ? { webRequestId } : {}),
});
const cleared = (webRequestId?: string): Action => ({ type: 'session.cleared', ...(webRequestId !== undefined ? { webRequestId } : {}) });

function withSession(patch: Partial<SessionSlice>): AppState {
  const state = initialAppState();
  return { ...state, session: { ...state.session, ...patch } };
}

describe('root reducer', () => {
  it('returns the very state it was given for an action that changes nothing', () => {
    const state = initialAppState();
    const result = rootReducer(state, { type: 'shell.locationPickerDismissed' });
    expect(result.state).toBe(state);
    expect(result.effects).toHaveLength(0);
  });

  it('keeps every untouched slice object identical', () => {
    const state = initialAppState();
    const next = rootReducer(state, { type: 'shell.navigateTo', tab: 'locations' }).state;
    for (const key of Object.keys(state) as (keyof AppState)[]) {
      if (key === 'shell') expect(next.shell).not.toBe(state.shell);
      else expect(next[key]).toBe(state[key]);
    }
  });

  // A late answer of an abandoned web sign-in must not end or replace the current one.
  const waiting = (requestId: string): WebSignIn => ({
    kind: 'waiting',
    requestId,
    challenge: { authorizationUri: 'https://auth.test/a', expiresAtUnixMs: null },
  });
  it.each<[string, Partial<SessionSlice>, Action, boolean]>([
    ['ended while none is active', { web: { kind: 'none', lastRequestId: 'r1' } }, ended('r1'), true],
    ['ended without a request id', { web: waiting('r1') }, ended(null), true],
    ['ended for another request', { web: waiting('r1') }, ended('r0'), true],
    ['ended for the current request', { web: waiting('r1') }, ended('r1'), false],
    ['cleared without a request id while active', { web: waiting('r1') }, cleared(), true],
    ['established for another request while active', { web: waiting('r1') }, established('r2'), true],
    ['established for the current request', { web: waiting('r1') }, established('r1'), false],
    [
      'established by web after the attempt ended',
      { web: NO_WEB_SIGN_IN, isAuthenticated: false, webSignInGeneration: 2 },
      established('r1'),
      true,
    ],
    ['established by web before any attempt', { web: NO_WEB_SIGN_IN, webSignInGeneration: 0 }, established('r1'), false],
    ['cleared for another request when none is active', { web: { kind: 'none', lastRequestId: 'r1' } }, cleared('r2'), true],
    ['cleared without ids when none is active', { web: { kind: 'none', lastRequestId: null } }, cleared(), false],
  ])('web sign-in guard: %s', (_name, session, action, dropped) => {
    const state = withSession(session);
    // An AppError added to the action makes one that passes show in the journal; a dropped one yields nothing at all.
    const result = rootReducer(state, { ...action, error: GENERIC_ERROR } as Action);
    if (dropped) expect(result.state).toBe(state);
    expect(result.effects.length === 0).toBe(dropped);
  });

  type Journalled = { source: string; safeCode: string | null; messageKey: string } | null;
  it.each<[string, Action, Journalled]>([
    [
      'an action with an AppError',
      { type: 'proxy.loadFailed', error: { messageKey: 'common.error.busy', safeCode: 'E_BUSY', retryable: true } },
      { source: 'proxy.loadFailed', safeCode: 'E_BUSY', messageKey: 'common.error.busy' },
    ],
    [
      'a background failure, under its effect',
      { type: 'shell.backgroundFailed', effect: 'api.loadCatalog', error: GENERIC_ERROR },
      { source: 'api.loadCatalog', safeCode: null, messageKey: 'common.error.generic' },
    ],
    [
      'an error without a boolean retryable',
      // Malformed on purpose: the tap must check the error, not trust the action's type.
      { type: 'proxy.loadFailed', error: { messageKey: 'x', retryable: 'yes' } } as unknown as Action,
      null,
    ],
    [
      'a scan failure',
      { type: 'splitTunnel.scanFailed', safeCode: 'scan_denied' },
      { source: 'splitTunnel.scanFailed', safeCode: 'scan_denied', messageKey: 'common.error.generic' },
    ],
    [
      'an upload failure',
      { type: 'support.attachmentUploadFailed', localId: 'l1', code: 'E_413' },
      { source: 'support.attachmentUploadFailed', safeCode: 'E_413', messageKey: 'common.error.generic' },
    ],
    [
      'a fetch failure',
      { type: 'support.attachmentFetchFailed', attachmentId: 'a1' },
      { source: 'support.attachmentFetchFailed', safeCode: null, messageKey: 'common.error.generic' },
    ],
    [
      'an auth refusal',
      { type: 'auth.refused', refusal: { safeCode: 'E_AUTH_REJECTED', reason: null, retryAfterMs: null }, nowUnixMs: 0 },
      { source: 'auth.refused', safeCode: 'E_AUTH_REJECTED', messageKey: 'auth.failed' },
    ],
    [
      'a sign-in code failure',
      { type: 'signInCodes.failed', failure: 'notFound', id: 'c1', safeCode: 'E_NOT_FOUND', messageKey: 'account.codes.notFound' },
      { source: 'signInCodes.failed', safeCode: 'E_NOT_FOUND', messageKey: 'account.codes.notFound' },
    ],
  ])('journal tap: %s', (_name, action, journalled) => {
    const effects = rootReducer(initialAppState(), action).effects.filter((effect) => effect.kind === 'journal.failed');
    expect(effects).toEqual(journalled ? [{ kind: 'journal.failed', ...journalled }] : []);
  });

  it('tells the support view once when the user starts and stops looking at the conversation', () => {
    const start = initialAppState();
    const focused = { ...start, support: { ...start.support, windowFocused: true } };
    const opened = rootReducer(focused, { type: 'shell.navigateTo', tab: 'support' });
    expect(opened.effects.filter((effect) => effect.kind === 'support.viewing')).toEqual([{ kind: 'support.viewing', viewing: true }]);
    const again = rootReducer(opened.state, { type: 'shell.windowVisibilityChanged', visible: false });
    expect(again.effects.filter((effect) => effect.kind === 'support.viewing')).toEqual([]);
    const left = rootReducer(opened.state, { type: 'shell.navigateTo', tab: 'home' });
    expect(left.effects.filter((effect) => effect.kind === 'support.viewing')).toEqual([{ kind: 'support.viewing', viewing: false }]);
    const detached = { ...focused, support: { ...focused.support, detached: true } };
    expect(rootReducer(detached, { type: 'shell.navigateTo', tab: 'support' }).effects.map((effect) => effect.kind)).not.toContain(
      'support.viewing',
    );
  });
});
