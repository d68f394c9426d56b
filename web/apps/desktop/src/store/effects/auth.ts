import { HostError } from '../../host/host-error';
import { toAppError, type AppError } from '../app-error';
import { row, parseDate, text } from '../records/values';
import { statusActions, webRestored } from '../records/sign-in';
import { submitPassword } from '../password-sign-in';
import { webChallenge } from '../web-sign-in';
import type { PasswordEffect } from '../slices/auth';
import type { SessionEffect } from '../slices/session';
import type { Dispatch } from '../types';
import type { EffectContext } from './context';
import { typedRuns, type EffectRuns } from './handlers';

function activationError(error: unknown): AppError {
  const mapped = toAppError(error);
  if (mapped.safeCode?.startsWith('E_AUTH')) {
    return { messageKey: 'auth.activation.rejected', safeCode: mapped.safeCode, retryable: true };
  }
  return mapped;
}

async function beginSignIn(dispatch: Dispatch, signal: AbortSignal, context: EffectContext) {
  try {
    const answer = await context.host.ipcCall('auth.begin', null);
    if (signal.aborted) return;
    dispatch({
      type: 'session.signInCodeIssued',
      userCode: text(answer.userCode) ?? '',
      verificationUri: text(answer.verificationUri) ?? '',
      verificationUriComplete: text(answer.verificationUriComplete),
      expiresAtUnixMs: parseDate(answer.expiresAt),
    });
  } catch (error) {
    if (!signal.aborted) dispatch({ type: 'session.failed', error: toAppError(error) });
  }
}

const cancel = (context: EffectContext) =>
  context.host.ipcCall('auth.cancel', null).then(
    () => {},
    () => {},
  );

/**
 * The auth runs. Begin, web begin, cancel, restart and sign-out run one after another in the order they
 * started, so a cancel always reaches the engine before the next begin.
 */
export function createAuthRuns(): EffectRuns {
  let queue: Promise<void> = Promise.resolve();
  const queued = (work: () => Promise<void>): Promise<void> => {
    const run = queue.then(work);
    queue = run.catch(() => {});
    return run;
  };

  return typedRuns<Extract<SessionEffect | PasswordEffect, { kind: `auth.${string}` }>>({
    'auth.submitPassword': (effect, dispatch, _signal, context) => submitPassword(effect, dispatch, context),
    'auth.beginSignIn': (_effect, dispatch, signal, context) => queued(() => beginSignIn(dispatch, signal, context)),
    'auth.restartSignIn': (_effect, dispatch, signal, context) =>
      queued(async () => {
        await cancel(context);
        await beginSignIn(dispatch, signal, context);
      }),
    'auth.beginWebSignIn': (effect, dispatch, signal, context) =>
      queued(async () => {
        const current = () => !signal.aborted && context.getState().session.webSignInGeneration === effect.generation;
        if (!current()) return;
        if (effect.restart) await cancel(context);
        try {
          const answer = await context.host.ipcCall('auth.web.begin', null);
          if (!current()) return;
          dispatch({
            type: 'session.webSignInIssued',
            generation: effect.generation,
            requestId: text(answer.requestId),
            authorizationUri: text(answer.authorizationUri) ?? '',
            expiresAtUnixMs: parseDate(answer.expiresAt),
          });
        } catch (error) {
          if (current()) dispatch({ type: 'session.webSignInFailed', generation: effect.generation, error: toAppError(error) });
        }
      }),
    async 'auth.openWebSignInPage'(effect, dispatch, _signal, context) {
      const session = context.getState().session;
      if (session.webSignInGeneration !== effect.generation || webChallenge(session.web)?.authorizationUri !== effect.uri) return;
      try {
        await context.host.openUrl(effect.uri);
      } catch (error) {
        // The waiting screen says what failed and offers the address to copy.
        const failure = error instanceof HostError && error.message === 'open.scheme' ? 'refused' : 'failed';
        dispatch({ type: 'session.webSignInPageFailed', generation: effect.generation, uri: effect.uri, failure });
      }
    },
    async 'auth.copyWebSignInAddress'(effect, _dispatch, _signal, context) {
      // A failure goes to the store's generic report.
      await context.host.clipboardEphemeral(effect.text);
    },
    async 'auth.revealAfterWebSignIn'(_effect, _dispatch, _signal, context) {
      await context.host.windowReveal().catch(() => {});
    },
    async 'auth.openSignInPage'(effect, dispatch, _signal, context) {
      try {
        await context.host.openUrl(effect.uri);
      } catch (error) {
        dispatch({ type: 'shell.effectFailed', error: toAppError(error, false) });
      }
    },
    'auth.cancelSignIn': (_effect, _dispatch, _signal, context) => queued(() => cancel(context)),
    async 'auth.activate'(effect, dispatch, signal, context) {
      try {
        const answer = await context.host.ipcCall('auth.activate', { code: effect.code });
        if (!signal.aborted) for (const action of statusActions(answer)) dispatch(action);
      } catch (error) {
        if (!signal.aborted) dispatch({ type: 'session.failed', error: activationError(error) });
      }
    },
    'auth.signOut': (_effect, dispatch, signal, context) =>
      queued(async () => {
        await context.host.ipcCall('auth.sign-out', null).catch(() => {});
        if (!signal.aborted) dispatch({ type: 'session.cleared' });
      }),
    async 'auth.restoreSession'(_effect, dispatch, signal, context) {
      const generation = context.getState().session.webSignInGeneration;
      try {
        const answer = await context.host.ipcCall('auth.status', null);
        if (signal.aborted) return;
        const verification = answer.state === 'pending' ? row(answer).webVerification : undefined;
        if (verification && typeof verification === 'object') {
          dispatch(webRestored(verification, generation));
          return;
        }
        for (const action of statusActions(answer)) dispatch(action);
      } catch (error) {
        if (!signal.aborted) dispatch({ type: 'session.failed', error: toAppError(error) });
      }
    },
  });
}
