import { isUnsupported } from '../app-error';
import { EMPTY_REFUSAL, type AuthFlowEffect } from '../slices/auth';
import { notificationEnabled } from '../slices/settings';
import { notificationsLoaded, type NotificationsEffect } from '../slices/notifications';
import { refusalOf } from '../records/sign-in';
import type { AppDispatch as Dispatch } from '../actions';
import type { EffectContext } from './context';
import { typedRuns } from './handlers';

type AccountEffect = Exclude<AuthFlowEffect, { kind: 'authFlow.saveGuestChoice' }> | NotificationsEffect;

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

async function inbox(op: string, params: Record<string, unknown> | null, dispatch: Dispatch, signal: AbortSignal, context: EffectContext) {
  try {
    const answer = await context.host.ipcCall(op, params);
    if (!signal.aborted) dispatch(notificationsLoaded(answer.inbox));
  } catch (error) {
    if (!signal.aborted) dispatch({ type: isUnsupported(error) ? 'notifications.unavailable' : 'notifications.loadFailed' });
  }
}

export const accountRuns = typedRuns<AccountEffect>({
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
