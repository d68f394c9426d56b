import { describe, expect, it } from 'vitest';
import { recordingHost } from '../../test/fake-host';
import { engineError, harness, settle } from '../../test/store-harness';
import { submitPassword } from './password-sign-in';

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
    const secretHost = recordingHost('main', answers);
    const h = harness();
    await submitPassword(secretHost.host, h.store.dispatch, () => 1000, { intent, email: '  a@b.test ', password: SECRET });
    await settle();
    const command = intent === 'signIn' ? 'authPassword' : 'authSignUp';
    expect(secretHost.log).toEqual([`${command} ${JSON.stringify([{ email: 'a@b.test', password: SECRET }])}`]);
    expect(h.types()[0]).toBe('auth.submitted');
    expect(h.types()).toContain(outcome);
    expect(h.store.getState().auth.isBusy).toBe(false);
    expect(JSON.stringify(h.actions)).not.toContain(SECRET);
    expect(JSON.stringify(h.store.getState())).not.toContain(SECRET);
  });
});
