import { cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { renderScreen } from '../../../test/screen-harness';
import { stateWith } from '../../../test/store-harness';
import { SignInScreen } from './SignInScreen';

afterEach(cleanup);

describe('the sign-in screen', () => {
  it('hands the password once to the secret-bearing command, empties its field, and keeps it out of every action', async () => {
    const requests: Record<string, unknown>[] = [];
    const view = renderScreen(<SignInScreen />, {
      state: stateWith({}),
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
    expect(view.actions[0]).toEqual({ type: 'auth.submitted', intent: 'signIn' });
    expect(JSON.stringify(view.actions)).not.toContain('hunter2-secret');
  });

  it('shows a refusal in words and offers the guest way', () => {
    const view = renderScreen(<SignInScreen />, { state: stateWith({ auth: { failure: { kind: 'invalidCredentials' } } }) });
    expect(screen.getByRole('alert').textContent).toContain('The e-mail or password is wrong.');
    expect((screen.getByRole('button', { name: 'Sign in' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Continue as a guest' }));
    expect(view.types()).toEqual(['auth.guestChosen']);
  });
});
