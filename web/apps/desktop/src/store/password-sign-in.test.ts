import { describe, expect, it } from 'vitest';
import { engineError, harness, settle } from '../../test/store-harness';
import { handOverSecret } from './secret-channel';

const SECRET = 'correct horse battery staple';

describe('password sign-in', () => {
  it.each([
    [
      'a sign-in',
      'signIn',
      { authPassword: async () => ({ state: 'signed-in', account: { fingerprint: 'acct' } }) },
      'session.established',
    ],
    ['a sign-up', 'signUp', { authSignUp: async () => ({ accepted: true }) }, 'auth.signUpAccepted'],
    ['a sign-up not accepted', 'signUp', { authSignUp: async () => ({ accepted: false }) }, 'auth.refused'],
    ['a refused sign-in', 'signIn', { authPassword: async () => Promise.reject(engineError('E_AUTH_REJECTED')) }, 'auth.refused'],
    [
      'an engine without passwords',
      'signIn',
      { authPassword: async () => Promise.reject(engineError('E_UNKNOWN_OP')) },
      'auth.unavailable',
    ],
  ] as const)('%s hands the password only to the host command', async (_name, intent, answers, outcome) => {
    const h = harness({ host: answers });
    h.store.dispatch({ type: 'auth.submitted', intent, email: '  a@b.test ', password: handOverSecret(SECRET) });
    await settle();
    const command = intent === 'signIn' ? 'authPassword' : 'authSignUp';
    expect(h.log.filter((line) => line.startsWith('auth'))).toEqual([
      `${command} ${JSON.stringify([{ email: 'a@b.test', password: SECRET }])}`,
    ]);
    expect(h.types()[0]).toBe('auth.submitted');
    expect(h.types()).toContain(outcome);
    expect(h.store.getState().auth.isBusy).toBe(false);
    expect(JSON.stringify(h.actions)).not.toContain(SECRET);
    expect(JSON.stringify(h.store.getState())).not.toContain(SECRET);
  });

  it('a ticket already taken reaches no host command and leaves the form free', async () => {
    const h = harness({ host: { authPassword: async () => Promise.reject(engineError('E_AUTH_REJECTED')) } });
    const ticket = handOverSecret(SECRET);
    h.store.dispatch({ type: 'auth.submitted', intent: 'signIn', email: 'a@b.test', password: ticket });
    await settle();
    h.store.dispatch({ type: 'auth.submitted', intent: 'signIn', email: 'a@b.test', password: ticket });
    await settle();
    expect(h.log.filter((line) => line.startsWith('authPassword'))).toHaveLength(1);
    expect(h.types().filter((type) => type === 'auth.refused')).toHaveLength(2);
    expect(h.store.getState().auth.isBusy).toBe(false);
  });
});
