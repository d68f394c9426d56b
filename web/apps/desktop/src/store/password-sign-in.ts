import type { HostAdapter } from '../host/adapter';
import { isUnsupported } from './app-error';
import { statusActions, refusalOf } from './records/sign-in';
import { EMPTY_REFUSAL } from './slices/auth';
import type { Dispatch } from './types';

export interface PasswordSubmission {
  readonly intent: 'signIn' | 'signUp';
  readonly email: string;
  /** Handed once to the host's secret-bearing command; it reaches no action and no state. */
  readonly password: string;
}

/**
 * The e-mail and password sign-in or sign-up that the sign-in screen runs itself: the password goes straight
 * into the typed host command, and only the outcome becomes actions.
 */
export async function submitPassword(
  host: Pick<HostAdapter, 'authPassword' | 'authSignUp'>,
  dispatch: Dispatch,
  now: () => number,
  { intent, email, password }: PasswordSubmission,
): Promise<void> {
  const address = email.trim();
  dispatch({ type: 'auth.submitted', intent });
  try {
    if (intent === 'signIn') {
      const answer = await host.authPassword({ email: address, password });
      for (const action of statusActions(answer)) dispatch(action);
      return;
    }
    const answer = await host.authSignUp({ email: address, password });
    if (answer?.accepted === true) dispatch({ type: 'auth.signUpAccepted', email: address });
    else dispatch({ type: 'auth.refused', refusal: EMPTY_REFUSAL, nowUnixMs: now() });
  } catch (error) {
    if (isUnsupported(error)) dispatch({ type: 'auth.unavailable' });
    else dispatch({ type: 'auth.refused', refusal: refusalOf(error), nowUnixMs: now() });
  }
}
