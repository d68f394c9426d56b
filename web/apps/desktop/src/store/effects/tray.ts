import { toAppError } from '../app-error';
import { notificationEnabled } from '../slices/settings';
import type { Dispatch } from '../types';
import type { EffectContext } from './context';
import { typedRuns } from './handlers';
import { composeTrayModel } from './tray-model';

export type TrayEffect =
  | { readonly kind: 'tray.update'; readonly phase: string; readonly updateAvailable: boolean }
  | { readonly kind: 'tray.notifyUpdateReady'; readonly version: string | null }
  | { readonly kind: 'tray.notifyConnectionLost'; readonly killSwitchEngaged: boolean }
  | { readonly kind: 'tray.openWebsite' }
  | { readonly kind: 'tray.openCheckout'; readonly planCode: string }
  | { readonly kind: 'tray.openDownloadPage'; readonly url: string }
  | { readonly kind: 'tray.quit' };

const systemScheme = (context: EffectContext) => (context.prefersDark?.() ? 'dark' : 'light');

function sendModel(context: EffectContext): Promise<void> {
  return context.host.trayUpdate(composeTrayModel(context.getState(), context.i18n(), systemScheme(context)));
}

function toast(context: EffectContext, category: string, titleKey: string, bodyKey: string): Promise<unknown> | undefined {
  if (!notificationEnabled(context.getState().settings, category)) return undefined;
  const i18n = context.i18n();
  return context.host.toast(category, i18n.t(titleKey), i18n.t(bodyKey));
}

// The tray and its notifications run unseen: a failure is journalled, never shown.
async function inBackground(kind: string, dispatch: Dispatch, work: () => Promise<unknown> | undefined): Promise<void> {
  try {
    await work();
  } catch (error) {
    dispatch({ type: 'shell.backgroundFailed', effect: kind, error: toAppError(error, false) });
  }
}

// What leaves the interface was asked for by the user: a failure is shown.
async function inSight(dispatch: Dispatch, work: () => Promise<unknown>): Promise<void> {
  try {
    await work();
  } catch (error) {
    dispatch({ type: 'shell.effectFailed', error: toAppError(error) });
  }
}

export const trayRuns = typedRuns<TrayEffect>({
  'tray.update': (effect, dispatch, _signal, context) => inBackground(effect.kind, dispatch, () => sendModel(context)),
  'tray.notifyUpdateReady': (effect, dispatch, _signal, context) =>
    inBackground(effect.kind, dispatch, async () => {
      await sendModel(context);
      await toast(context, 'update', 'notification.updateReady.title', 'notification.updateReady.body');
    }),
  'tray.notifyConnectionLost': (effect, dispatch, _signal, context) =>
    inBackground(effect.kind, dispatch, () =>
      toast(
        context,
        'connection',
        'notification.connectionLost.title',
        effect.killSwitchEngaged ? 'notification.connectionLostProtected.body' : 'notification.connectionLost.body',
      ),
    ),
  'tray.openWebsite': (_effect, dispatch, _signal, context) => inSight(dispatch, () => context.host.openWebsite()),
  'tray.openCheckout': (effect, dispatch, _signal, context) => inSight(dispatch, () => context.host.openCheckout(effect.planCode)),
  'tray.openDownloadPage': (effect, dispatch, _signal, context) => inSight(dispatch, () => context.host.openUrl(effect.url)),
  'tray.quit': (_effect, dispatch, _signal, context) => inSight(dispatch, () => context.host.quitConfirmed()),
});
