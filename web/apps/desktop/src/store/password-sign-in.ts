import { isUnsupported } from './app-error';
import type { Dispatch } from './types';
import type { EffectContext } from './effects/context';
import { statusActions, refusalOf } from './records/sign-in';
import { takeSecret } from './secret-channel';
import { EMPTY_REFUSAL, type PasswordEffect } from './slices/auth';

/**
 * The e-mail and password sign-in or sign-up: the password is taken once from the secret channel straight into
 * the typed host command, and only the outcome becomes actions. A ticket already taken ends the attempt as a
 * refusal, so the form is never left busy.
 */
export async function submitPassword(
  { intent, email, password: ticket }: PasswordEffect,
  dispatch: Dispatch,
  context: Pick<EffectContext, 'host' | 'now'>,
): Promise<void> {
  const password = takeSecret(ticket);
  const host = context.host;
  try {
    if (password === null) {
      dispatch({ type: 'auth.refused', refusal: EMPTY_REFUSAL, nowUnixMs: context.now() });
      return;
    }
    if (intent === 'signIn') {
      const answer = await host.authPassword({ email, password });
      for (const action of statusActions(answer)) dispatch(action);
      return;
    }
    const answer = await host.authSignUp({ email, password });
    if (answer?.accepted === true) dispatch({ type: 'auth.signUpAccepted', email });
    else dispatch({ type: 'auth.refused', refusal: EMPTY_REFUSAL, nowUnixMs: context.now() });
  } catch (error) {
    if (isUnsupported(error)) dispatch({ type: 'auth.unavailable' });
    else dispatch({ type: 'auth.refused', refusal: refusalOf(error), nowUnixMs: context.now() });
  }
}
