import type { EffectContext } from './context';

/**
 * A test that stays true while the account the request was made for is still the one signed in: every sign-in
 * and sign-out moves the web sign-in generation on, so an answer for the previous account (its catalog,
 * devices or sign-in codes) cannot refill what the change of account cleared.
 */
export function sessionGuard(context: EffectContext, signal: AbortSignal): () => boolean {
  const generation = context.getState().session.webSignInGeneration;
  return () => !signal.aborted && context.getState().session.webSignInGeneration === generation;
}
