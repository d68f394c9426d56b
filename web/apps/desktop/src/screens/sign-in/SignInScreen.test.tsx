import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderLive } from '../../../test/live-screen';
import { renderScreen } from '../../../test/screen-harness';
import { stateWith } from '../../../test/store-harness';
import { HostError } from '../../host/host-error';
import { SignInScreen } from './SignInScreen';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('the sign-in screen', () => {
  it('hands the password once to the secret-bearing command, empties its field, and keeps it out of every action', async () => {
    const requests: Record<string, unknown>[] = [];
    const view = renderLive(<SignInScreen />, {
      host: {
        authPassword: async (request) => {
          requests.push(request);
          return {};
        },
      },
    });
    fireEvent.change(screen.getByLabelText('E-mail'), { target: { value: ' demo@ortavo.test ' } });
    const password = screen.getByLabelText('Password') as HTMLInputElement;
    fireEvent.change(password, { target: { value: 'hunter2-secret' } });
    fireEvent.click(screen.getByRole('button', { name: 'Sign in' }));
    await waitFor(() => expect(requests).toEqual([{ email: 'demo@ortavo.test', password: 'hunter2-secret' }]));
    expect(password.value).toBe('');
    expect(view.actions[0]).toMatchObject({ type: 'auth.submitted', intent: 'signIn', email: 'demo@ortavo.test' });
    expect(JSON.stringify(view.actions)).not.toContain('hunter2-secret');
    expect(JSON.stringify(view.store.getState())).not.toContain('hunter2-secret');
    view.store.dispose();
  });

  it('shows a refusal in words and offers the guest way', () => {
    const view = renderScreen(<SignInScreen />, { state: stateWith({ auth: { failure: { kind: 'invalidCredentials' } } }) });
    expect(screen.getByRole('alert').textContent).toContain('The e-mail or password is wrong.');
    expect((screen.getByRole('button', { name: 'Sign in' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Continue as a guest' }));
    expect(view.types()).toEqual(['auth.guestChosen']);
  });

  it('a block of 42.3 s counts 43 down and keeps the submit disabled until it has passed', () => {
    vi.useFakeTimers();
    let now = 1_000_000;
    renderScreen(<SignInScreen now={() => now} />, {
      state: stateWith({ auth: { failure: { kind: 'blocked', untilUnixMs: now + 42_300 } } }),
    });
    fireEvent.change(screen.getByLabelText('E-mail'), { target: { value: 'demo@ortavo.test' } });
    expect(screen.getByRole('alert').textContent).toContain('Try again in 43 s');
    const submit = screen.getByRole('button', { name: 'Sign in' }) as HTMLButtonElement;
    expect(submit.disabled).toBe(true);
    now += 42_000;
    act(() => void vi.advanceTimersByTime(1000));
    expect(screen.getByRole('alert').textContent).toContain('Try again in 1 s');
    now += 400;
    act(() => void vi.advanceTimersByTime(1000));
    expect(screen.getByRole('alert').textContent).not.toContain('Try again');
    expect(submit.disabled).toBe(false);
  });

  it.each([
    ['the code', 'Sign in with a code', 'signInCode'],
    ['sign-up', 'Create account', 'signUp'],
    ['the reset', 'Forgot your password?', 'reset'],
  ])('leads to %s', (_, name, kind) => {
    const view = renderScreen(<SignInScreen />, { state: stateWith({}) });
    fireEvent.click(screen.getByRole('button', { name }));
    expect(view.actions).toEqual([{ type: 'auth.stepChanged', step: { kind } }]);
  });

  it('keeps the typed address from step to step, but never the password', async () => {
    renderLive(<SignInScreen />, { initial: stateWith({}) });
    fireEvent.change(screen.getByLabelText('E-mail'), { target: { value: 'demo@ortavo.test' } });
    fireEvent.change(screen.getByLabelText('Password'), { target: { value: 'hunter2-secret' } });
    fireEvent.click(screen.getByRole('button', { name: 'Forgot your password?' }));
    expect(((await screen.findByLabelText('E-mail')) as HTMLInputElement).value).toBe('demo@ortavo.test');
    fireEvent.click(screen.getByRole('button', { name: 'Sign in' }));
    expect(((await screen.findByLabelText('E-mail')) as HTMLInputElement).value).toBe('demo@ortavo.test');
    expect((screen.getByLabelText('Password') as HTMLInputElement).value).toBe('');
  });

  it('the other steps send their trimmed values', () => {
    const code = renderScreen(<SignInScreen />, { state: stateWith({ auth: { step: { kind: 'signInCode' } } }) });
    fireEvent.change(screen.getByLabelText('Sign-in code'), { target: { value: ' 123-456 ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Sign in' }));
    expect(code.actions).toEqual([{ type: 'session.activationSubmitted', code: '123-456' }]);
    cleanup();
    const reset = renderScreen(<SignInScreen />, { state: stateWith({ auth: { step: { kind: 'reset' } } }) });
    fireEvent.change(screen.getByLabelText('E-mail'), { target: { value: ' a@b.test ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Send the link' }));
    expect(reset.actions).toEqual([{ type: 'auth.resetRequested', email: 'a@b.test' }]);
    cleanup();
    const mail = renderScreen(<SignInScreen />, { state: stateWith({ auth: { step: { kind: 'checkMail', email: 'a@b.test' } } }) });
    expect(screen.getByText('We sent a confirmation link to a@b.test. Open it, then sign in.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Send the link again' }));
    expect(mail.actions).toEqual([{ type: 'auth.resendRequested', email: 'a@b.test' }]);
  });

  it('the web sign-in counts down and ends at zero without waiting for the engine', () => {
    vi.useFakeTimers();
    let now = 5_000_000;
    const challenge = { authorizationUri: 'https://ortavo.app/x', expiresAtUnixMs: now + 61_500 };
    const session = { web: { kind: 'waiting', requestId: null, challenge } as const };
    const view = renderScreen(<SignInScreen now={() => now} />, {
      state: stateWith({ session, auth: { guestChosen: true, presented: true } }),
    });
    expect(screen.getByTestId('auth').getAttribute('data-step')).toBe('web');
    expect(screen.getByTestId('auth.webPending.time').textContent).toContain('1:02 left');
    now += 61_500;
    act(() => void vi.advanceTimersByTime(1000));
    expect(screen.getByRole('heading', { name: 'Sign-in did not finish' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Start again' }));
    fireEvent.click(screen.getByTestId('auth.back'));
    expect(view.types()).toEqual(['session.webSignInRestartRequested', 'session.signInCancelRequested', 'auth.left']);
  });

  it('a browser that cannot be opened: says so, keeps the address on screen and copies it to the short-lived clipboard', async () => {
    const address = 'https://ortavo.app/authorize?request=r-1';
    const opened: string[] = [];
    const copied: string[] = [];
    let opening: HostError | null = new HostError('E_OPEN', 'open.failed', 'open_url');
    const view = renderLive(<SignInScreen />, {
      initial: stateWith({ session: { phase: { kind: 'unauthorized' } } }),
      engine: { 'auth.web.begin': { requestId: 'r-1', authorizationUri: address, expiresAt: '2027-01-15T08:00:00Z' } },
      host: {
        openUrl: async (url) => {
          opened.push(url);
          if (opening) throw opening;
        },
        clipboardEphemeral: async (text) => void copied.push(text),
      },
    });
    fireEvent.click(screen.getByRole('button', { name: 'Sign in through the website' }));
    await waitFor(() => expect(screen.getByTestId('auth.web.openFailed')).toBeTruthy());
    expect(screen.getByRole('alert').textContent).toBe('The browser could not be opened. Copy this address and open it in your browser:');
    expect(screen.getByTestId('auth.web.address').textContent).toBe(address);
    expect(view.store.getState().shell.notices).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: 'Copy the address' }));
    await waitFor(() => expect(copied).toEqual([address]));
    // Trying again hides the notice until the answer; a refused address is named as such, with nothing to copy.
    opening = new HostError('E_OPEN', 'open.scheme', 'open_url');
    fireEvent.click(screen.getByRole('button', { name: 'Open the website again' }));
    await waitFor(() =>
      expect(screen.getByRole('alert').textContent).toBe('This address was not opened: it is not a secure https address.'),
    );
    expect(screen.queryByRole('button', { name: 'Copy the address' })).toBeNull();
    opening = null;
    fireEvent.click(screen.getByRole('button', { name: 'Open the website again' }));
    await waitFor(() => expect(opened).toHaveLength(3));
    await waitFor(() => expect(screen.queryByTestId('auth.web.openFailed')).toBeNull());
    expect(view.failed).toEqual([]);
  });

  it('without password sign-in shows the device code, or starts it', () => {
    const view = renderScreen(<SignInScreen />, { state: stateWith({ auth: { supported: false } }) });
    fireEvent.click(screen.getByRole('button', { name: 'Sign in' }));
    expect(view.types()).toEqual(['session.signInRequested']);
    view.setState(
      stateWith({
        auth: { supported: false },
        session: {
          challenge: {
            userCode: 'ABCD-1234',
            verificationUri: 'https://ortavo.app/device',
            verificationUriComplete: null,
            expiresAtUnixMs: null,
          },
        },
      }),
    );
    expect(screen.getByTestId('auth.deviceCode.code').textContent).toBe('ABCD-1234');
    fireEvent.click(screen.getByRole('button', { name: 'Refresh' }));
    expect(view.types()).toEqual(['session.signInRequested', 'session.signInRestartRequested']);
  });
});
