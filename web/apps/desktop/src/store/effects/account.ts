import { isUnsupported, toAppError } from '../app-error';
import { HostError } from '../../host/host-error';
import { shownSignInCode, signInCodeTrace } from '../records/account';
import { list, num, row, text } from '../records/values';
import type { AccountDeleteEffect } from '../slices/account-delete';
import { SIGN_IN_CODE_FAILURE_KEYS, type SignInCodeFailure, type SignInCodesEffect } from '../slices/sign-in-codes';
import { EMPTY_REFUSAL, type AuthFlowEffect } from '../slices/auth';
import { notificationEnabled } from '../slices/settings';
import { notificationsLoaded, type NotificationsEffect } from '../slices/notifications';
import { refusalOf } from '../records/sign-in';
import type { Dispatch } from '../types';
import type { EffectContext } from './context';
import { typedRuns } from './handlers';
import { sessionGuard } from './session-guard';
import type { NonSecretOperation } from '../../services/operations';

type AccountEffect =
  Exclude<AuthFlowEffect, { kind: 'authFlow.saveGuestChoice' }> | NotificationsEffect | SignInCodesEffect | AccountDeleteEffect;

function codeFailure(error: unknown): SignInCodeFailure {
  if (!(error instanceof HostError)) return 'unavailable';
  if (error.code === 'E_NOT_FOUND') return 'notFound';
  if (error.code === 'E_SIGNIN_CODE_REFUSED') return error.reason === 'limit_reached' ? 'limitReached' : 'notRevealable';
  return 'unavailable';
}

// An answer without its code (or, for a new code, without the id that lists it) fails as unreadable instead of
// showing an empty code.
function readableCode(value: unknown, op: string, listed: boolean) {
  const shown = shownSignInCode(value);
  if (shown.code === '' || (listed && shown.trace.id === '')) throw new HostError('E_INTERNAL', op, op);
  return shown;
}

function codeFailed(dispatch: Dispatch, error: unknown, id: string | null) {
  const failure = codeFailure(error);
  dispatch({
    type: 'signInCodes.failed',
    failure,
    id,
    safeCode: error instanceof HostError ? error.code : null,
    messageKey: SIGN_IN_CODE_FAILURE_KEYS[failure],
  });
}

async function emailOperation(
  op: 'auth.resendVerification' | 'auth.resetPassword',
  email: string,
  accepted: 'auth.resendAccepted' | 'auth.resetAccepted',
  dispatch: Dispatch,
  signal: AbortSignal,
  context: EffectContext,
) {
  try {
    const answer = await context.host.ipcCall(op, { email });
    if (signal.aborted) return;
    if (answer.accepted === true) dispatch({ type: accepted });
    else dispatch({ type: 'auth.refused', refusal: EMPTY_REFUSAL, nowUnixMs: context.now() });
  } catch (error) {
    if (signal.aborted) return;
    if (isUnsupported(error)) dispatch({ type: 'auth.unavailable' });
    else dispatch({ type: 'auth.refused', refusal: refusalOf(error), nowUnixMs: context.now() });
  }
}

async function inbox(
  op: NonSecretOperation,
  params: Record<string, unknown> | null,
  dispatch: Dispatch,
  signal: AbortSignal,
  context: EffectContext,
) {
  try {
    const answer = await context.host.ipcCall(op, params);
    if (!signal.aborted) dispatch(notificationsLoaded(answer.inbox));
  } catch (error) {
    if (!signal.aborted) dispatch({ type: isUnsupported(error) ? 'notifications.unavailable' : 'notifications.loadFailed' });
  }
}

export const accountRuns = typedRuns<AccountEffect>({
  async 'signInCodes.list'(_effect, dispatch, signal, context) {
    const current = sessionGuard(context, signal);
    try {
      const answer = await context.host.ipcCall('signincode.list', null);
      if (!current()) return;
      dispatch({
        type: 'signInCodes.loaded',
        codes: list(answer.codes).map(signInCodeTrace),
        limit: answer.limitUnknown === true ? null : num(answer.limit),
      });
    } catch (error) {
      if (current()) dispatch({ type: isUnsupported(error) ? 'signInCodes.unavailable' : 'signInCodes.loadFailed' });
    }
  },
  async 'signInCodes.issue'(effect, dispatch, signal, context) {
    const current = sessionGuard(context, signal);
    try {
      const answer = await context.host.ipcCall('signincode.issue', { label: effect.label });
      if (current()) dispatch({ type: 'signInCodes.issued', shown: readableCode(answer.signInCode, 'signincode.issue', true) });
    } catch (error) {
      if (current()) codeFailed(dispatch, error, null);
    }
  },
  async 'signInCodes.reveal'(effect, dispatch, signal, context) {
    const current = sessionGuard(context, signal);
    try {
      const answer = await context.host.ipcCall('signincode.reveal', { codeId: effect.id });
      if (current()) dispatch({ type: 'signInCodes.revealed', shown: readableCode(answer.signInCode, 'signincode.reveal', false) });
    } catch (error) {
      if (current()) codeFailed(dispatch, error, effect.id);
    }
  },
  async 'signInCodes.revoke'(effect, dispatch, signal, context) {
    const current = sessionGuard(context, signal);
    try {
      const answer = await context.host.ipcCall('signincode.revoke', { codeId: effect.id });
      if (!current()) return;
      const record = row(answer.signInCode);
      const id = text(record.id) ?? '';
      dispatch({
        type: 'signInCodes.revoked',
        result: {
          id: id === '' ? effect.id : id,
          revokedFamilies: num(record.revokedFamilies) ?? 0,
          revokedSessions: num(record.revokedSessions) ?? 0,
        },
      });
    } catch (error) {
      if (current()) codeFailed(dispatch, error, effect.id);
    }
  },
  async 'signInCodes.copy'(effect, _dispatch, _signal, context) {
    // A failure goes to the store's generic report.
    await context.host.clipboardEphemeral(effect.text);
  },
  async 'accountDelete.delete'(_effect, dispatch, signal, context) {
    try {
      await context.host.ipcCall('account.delete', null);
      if (!signal.aborted) dispatch({ type: 'accountDelete.accepted' });
    } catch (error) {
      if (signal.aborted) return;
      dispatch(isUnsupported(error) ? { type: 'accountDelete.unavailable' } : { type: 'accountDelete.failed', error: toAppError(error) });
    }
  },
  'authFlow.resendVerification': (effect, dispatch, signal, context) =>
    emailOperation('auth.resendVerification', effect.email, 'auth.resendAccepted', dispatch, signal, context),
  'authFlow.resetPassword': (effect, dispatch, signal, context) =>
    emailOperation('auth.resetPassword', effect.email, 'auth.resetAccepted', dispatch, signal, context),
  'notifications.load': (_effect, dispatch, signal, context) => inbox('notifications.list', null, dispatch, signal, context),
  'notifications.refresh': (_effect, dispatch, signal, context) => inbox('notifications.refresh', null, dispatch, signal, context),
  'notifications.markRead': (effect, dispatch, signal, context) =>
    inbox('notifications.markRead', { ids: effect.ids }, dispatch, signal, context),
  async 'notifications.notify'(effect, _dispatch, _signal, context) {
    if (!notificationEnabled(context.getState().settings, 'notice')) return;
    const texts = context.i18n();
    await context.host.toast(
      'notice',
      texts.t('notification.noticeBoard.title'),
      texts.t('notification.noticeBoard.body', { p1: String(effect.count) }),
    );
  },
});
