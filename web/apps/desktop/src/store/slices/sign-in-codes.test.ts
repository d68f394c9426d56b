import { describe, expect, it } from 'vitest';
import { deferred, engineError, harness, kinds, reduce, settle, stateWith } from '../../../test/store-harness';
import type { SignInCodeTrace } from '../records/account';
import type { AppState } from '../state';
import { canIssueCode, initialSignInCodes, type SignInCodesSlice } from './sign-in-codes';

const trace = (id: string, revealable = true): SignInCodeTrace => ({
  id,
  label: id,
  createdAtUnixMs: 0,
  lastUsedAtUnixMs: null,
  useCount: 0,
  revealable,
});

function withCodes(codes: SignInCodeTrace[], patch: Partial<SignInCodesSlice> = {}, limit: number | null = null): AppState {
  return stateWith({
    session: { isAuthenticated: true },
    signInCodes: { list: { kind: 'loaded', codes, limit }, ...patch },
  });
}

const engineCode = {
  id: 'c9',
  label: 'Phone',
  createdAt: '2026-12-18T10:00:00Z',
  useCount: 2,
  revealable: true,
  code: 'ABCD-1234',
  uri: 'ortavo://code',
  qrSize: 21,
  qrModules: '0101',
};

describe('sign-in codes reducer', () => {
  it.each([
    ['an empty label', '   ', false],
    ['a label of 81 characters', 'x'.repeat(81), false],
    ['a label of 80 characters', ` ${'x'.repeat(80)} `, true],
  ])('%s', (_name, label, issued) => {
    const result = reduce(withCodes([]), { type: 'signInCodes.issueSubmitted', label });
    expect(result.effects).toEqual(issued ? [{ kind: 'signInCodes.issue', label: 'x'.repeat(80) }] : []);
  });

  it('a full list cannot issue', () => {
    expect(canIssueCode(withCodes([trace('a')], {}, 1).signInCodes)).toBe(false);
    expect(canIssueCode(withCodes([trace('a')], {}, 2).signInCodes)).toBe(true);
  });

  it('an issue refused with "E_FORBIDDEN" sets the limit to 0 without showing a failure', () => {
    const issuing = withCodes([trace('a')], { busy: { kind: 'issuing' } });
    const state = reduce(issuing, {
      type: 'signInCodes.failed',
      failure: 'unavailable',
      id: null,
      safeCode: 'E_FORBIDDEN',
      messageKey: 'x',
    }).state.signInCodes;
    expect(state).toMatchObject({ failure: null, busy: { kind: 'idle' }, list: { limit: 0 } });
    expect(canIssueCode(state)).toBe(false);
  });

  it('revealing a code that is not revealable sets the failure without a request', () => {
    const result = reduce(withCodes([trace('a', false)]), { type: 'signInCodes.revealRequested', id: 'a' });
    expect(result.effects).toEqual([]);
    expect(result.state.signInCodes.failure).toBe('notRevealable');
  });

  it('revoking asks first; the revocation removes the code and closes it when shown', () => {
    const shown = { trace: trace('a'), code: 'X', uri: '', qrSize: 0, qrModules: '' };
    const asked = reduce(withCodes([trace('a'), trace('b')], { shown }), { type: 'signInCodes.revokeRequested', id: 'a' }).state;
    expect(asked.shell.confirmation).toMatchObject({
      titleKey: 'account.sign_in_code_revoke_title',
      confirm: { type: 'signInCodes.revokeConfirmed', id: 'a' },
    });
    const confirmed = reduce(asked, { type: 'shell.confirmationAccepted' }, { type: 'signInCodes.revokeConfirmed', id: 'a' });
    expect(confirmed.effects).toContainEqual({ kind: 'signInCodes.revoke', id: 'a' });
    const revoked = reduce(confirmed.state, { type: 'signInCodes.revoked', result: { id: 'a', revokedFamilies: 1, revokedSessions: 2 } })
      .state.signInCodes;
    expect(revoked).toMatchObject({ shown: null, busy: { kind: 'idle' }, lastRevoked: { revokedFamilies: 1 } });
    expect(revoked.list).toMatchObject({ codes: [{ id: 'b' }] });
  });

  it('a code that is gone reloads the list; sign-out keeps only whether codes are supported', () => {
    const busy = withCodes([trace('a')], { busy: { kind: 'code', id: 'a' } });
    const failed = reduce(busy, { type: 'signInCodes.failed', failure: 'notFound', id: 'a', safeCode: 'E_NOT_FOUND', messageKey: 'k' });
    expect(kinds(failed.effects)).toContain('signInCodes.list');
    const cleared = reduce(withCodes([], { supported: false }), { type: 'session.cleared' }).state.signInCodes;
    expect(cleared).toEqual({ ...initialSignInCodes, supported: false });
  });
});

describe('sign-in codes effects', () => {
  it('lists with a known or unknown limit, and turns off when the engine does not know the operation', async () => {
    const h = harness({
      initial: stateWith({ session: { isAuthenticated: true } }),
      engine: { 'signincode.list': { codes: [engineCode], limit: 3 } },
    });
    h.store.dispatch({ type: 'signInCodes.loadRequested' });
    await settle();
    expect(h.store.getState().signInCodes.list).toEqual({
      kind: 'loaded',
      limit: 3,
      codes: [
        {
          id: 'c9',
          label: 'Phone',
          createdAtUnixMs: Date.parse('2026-12-18T10:00:00Z'),
          lastUsedAtUnixMs: null,
          useCount: 2,
          revealable: true,
        },
      ],
    });
    const unknown = harness({
      initial: stateWith({ session: { isAuthenticated: true } }),
      engine: { 'signincode.list': { codes: [], limit: 3, limitUnknown: true } },
    });
    unknown.store.dispatch({ type: 'signInCodes.loadRequested' });
    await settle();
    expect(unknown.store.getState().signInCodes.list).toMatchObject({ limit: null });
    const none = harness({ initial: stateWith({ session: { isAuthenticated: true } }) });
    none.store.dispatch({ type: 'signInCodes.loadRequested' });
    await settle();
    expect(none.store.getState().signInCodes).toMatchObject({ supported: false, list: { kind: 'unavailable' } });
  });

  it('issuing shows the code and adds it to the list', async () => {
    const h = harness({ initial: withCodes([]), engine: { 'signincode.issue': { signInCode: engineCode } } });
    h.store.dispatch({ type: 'signInCodes.issueSubmitted', label: ' Phone ' });
    await settle();
    expect(h.calls).toEqual([{ op: 'signincode.issue', params: { label: 'Phone' } }]);
    expect(h.store.getState().signInCodes.shown).toMatchObject({ code: 'ABCD-1234', qrSize: 21, trace: { id: 'c9' } });
    expect(h.store.getState().signInCodes.list).toMatchObject({ codes: [{ id: 'c9' }] });
  });

  it.each([
    ['an issue', { type: 'signInCodes.issueSubmitted', label: 'Phone' }, 'signincode.issue', {}],
    ['a reveal', { type: 'signInCodes.revealRequested', id: 'a' }, 'signincode.reveal', {}],
    ['an issue', { type: 'signInCodes.issueSubmitted', label: 'Phone' }, 'signincode.issue', { signInCode: { id: 'c9' } }],
  ] as const)('%s answered without a readable code fails instead of showing an empty one', async (_name, action, op, answer) => {
    const h = harness({ initial: withCodes([trace('a')]), engine: { [op]: answer, 'signincode.list': { codes: [] } } });
    h.store.dispatch(action);
    await settle();
    expect(h.store.getState().signInCodes.shown).toBeNull();
    expect(h.actions.find((a) => a.type === 'signInCodes.failed')).toMatchObject({ safeCode: 'E_INTERNAL' });
  });

  it.each([
    ['an issue', { type: 'signInCodes.issueSubmitted', label: 'Phone' }, 'signincode.issue'],
    ['a reveal', { type: 'signInCodes.revealRequested', id: 'a' }, 'signincode.reveal'],
  ] as const)('%s answered after the sign-out shows no code to whoever signs in next', async (_name, action, op) => {
    const answer = deferred<Record<string, unknown>>();
    const h = harness({ initial: withCodes([trace('a')]), engine: { [op]: () => answer.promise, 'signincode.list': { codes: [] } } });
    h.store.dispatch(action);
    await settle();
    h.store.dispatch({ type: 'session.cleared' });
    answer.resolve({ signInCode: { ...engineCode, id: 'a' } });
    await settle();
    expect(h.store.getState().signInCodes).toMatchObject({ shown: null, busy: { kind: 'idle' }, list: { kind: 'loading' } });
  });

  it.each([
    ['a limit refusal', engineError('E_SIGNIN_CODE_REFUSED', { reason: 'limit_reached' }), 'limitReached', 'account.sign_in_code_limit'],
    [
      'another refusal',
      engineError('E_SIGNIN_CODE_REFUSED', { reason: 'consumed' }),
      'notRevealable',
      'account.sign_in_code_not_revealable',
    ],
    ['a missing code', engineError('E_NOT_FOUND'), 'notFound', 'account.sign_in_codes_unavailable'],
    ['anything else', engineError('E_BUSY'), 'unavailable', 'account.sign_in_codes_unavailable'],
  ])('a reveal failing with %s is classified and journalled with its text key', async (_name, error, failure, key) => {
    const h = harness({ initial: withCodes([trace('a')]), engine: { 'signincode.reveal': error, 'signincode.list': { codes: [] } } });
    h.store.dispatch({ type: 'signInCodes.revealRequested', id: 'a' });
    await settle();
    expect(h.calls[0]).toEqual({ op: 'signincode.reveal', params: { codeId: 'a' } });
    expect(h.actions.find((a) => a.type === 'signInCodes.failed')).toMatchObject({ failure, id: 'a', safeCode: error.code });
    expect(h.log.some((line) => line.startsWith('journalWrite') && line.includes(key))).toBe(true);
  });

  it('a revocation answered without an id names the requested code; the copy goes to the ephemeral clipboard', async () => {
    const h = harness({
      initial: withCodes([trace('a')], { shown: { trace: trace('a'), code: 'SECRET-1', uri: '', qrSize: 0, qrModules: '' } }),
      engine: { 'signincode.revoke': { signInCode: { id: '', revokedFamilies: 1, revokedSessions: 3 } } },
      host: { clipboardEphemeral: async () => {} },
    });
    h.store.dispatch({ type: 'signInCodes.copyRequested' });
    h.store.dispatch({ type: 'signInCodes.revokeConfirmed', id: 'a' });
    await settle();
    expect(h.log).toContain('clipboardEphemeral ["SECRET-1"]');
    expect(h.store.getState().signInCodes.lastRevoked).toEqual({ id: 'a', revokedFamilies: 1, revokedSessions: 3 });
  });
});

describe('account deletion', () => {
  const signedIn = stateWith({ session: { isAuthenticated: true }, connection: { link: 'ready' } });

  it('asks first, then stops the tunnel before deleting', () => {
    const asked = reduce(signedIn, { type: 'accountDelete.requested' }).state;
    expect(asked.shell.confirmation).toMatchObject({
      titleKey: 'account.delete_confirm_title',
      destructive: true,
      confirm: { type: 'accountDelete.confirmed' },
    });
    const confirmed = reduce(asked, { type: 'shell.confirmationAccepted' }, { type: 'accountDelete.confirmed' });
    expect(kinds(confirmed.effects).filter((kind) => kind === 'ipc.stop' || kind === 'accountDelete.delete')).toEqual([
      'ipc.stop',
      'accountDelete.delete',
    ]);
    expect(confirmed.state.accountDelete.isDeleting).toBe(true);
    expect(confirmed.state.shell.confirmation).toBeNull();
  });

  it('is impossible while signed out', () => {
    const guest = stateWith({ session: { isAuthenticated: false } });
    expect(reduce(guest, { type: 'accountDelete.requested' }).state).toBe(guest);
    expect(reduce(guest, { type: 'accountDelete.confirmed' }).effects).toEqual([]);
  });

  it.each([
    ['accepted', {}, { isDeleting: false, supported: true, failure: null }],
    ['unknown to the engine', engineError('E_UNKNOWN_OP'), { isDeleting: false, supported: false }],
    ['refused', engineError('E_FORBIDDEN'), { isDeleting: false, failure: { safeCode: 'E_FORBIDDEN' } }],
  ])('a deletion %s', async (_name, reply, expected) => {
    const h = harness({ initial: signedIn, engine: { 'account.delete': reply, stop: {} } });
    h.store.dispatch({ type: 'accountDelete.confirmed' });
    await settle();
    expect(h.ops()).toContain('account.delete');
    expect(h.store.getState().accountDelete).toMatchObject(expected);
  });

  it('a refusal shows the connection notice with its code', () => {
    const error = { messageKey: 'common.error.forbidden', safeCode: 'E_FORBIDDEN', retryable: false };
    const state = reduce(stateWith({ accountDelete: { isDeleting: true } }), { type: 'accountDelete.failed', error }).state;
    expect(state.shell.notices[0]).toMatchObject({
      id: 'connection',
      tone: 'failure',
      titleKey: 'common.error.forbidden',
      safeCode: 'E_FORBIDDEN',
    });
  });
});
