import { GENERIC_ERROR } from '../app-error';
import type { AuthFlowEffect } from '../slices/auth';
import type { CatalogEffect } from '../slices/catalog';
import { settingsPatch, type SettingsEffect } from '../slices/settings';
import type { Dispatch } from '../types';
import type { EffectContext } from './context';
import { typedRuns } from './handlers';

type PersistEffect =
  | Extract<SettingsEffect, { kind: `persist.${string}` }>
  | Extract<CatalogEffect, { kind: 'persist.saveSelection' }>
  | Extract<AuthFlowEffect, { kind: 'authFlow.saveGuestChoice' }>;

/** Every remembered choice is a merge into the host's record; a failed write is only journalled. */
async function save(kind: string, patch: Record<string, unknown>, dispatch: Dispatch, signal: AbortSignal, context: EffectContext) {
  try {
    await context.host.settingsSet(patch);
  } catch {
    if (!signal.aborted) dispatch({ type: 'shell.backgroundFailed', effect: kind, error: GENERIC_ERROR });
  }
}

export const persistRuns = typedRuns<PersistEffect>({
  'persist.saveSettings': (effect, dispatch, signal, context) =>
    save(effect.kind, settingsPatch(effect.settings), dispatch, signal, context),
  'persist.saveShellLayout': (effect, dispatch, signal, context) =>
    save(effect.kind, { activeTab: effect.activeTab }, dispatch, signal, context),
  'persist.saveSelection': (effect, dispatch, signal, context) =>
    save(effect.kind, { selectedLocationId: effect.locationId }, dispatch, signal, context),
  'persist.saveSupportLayout': (effect, dispatch, signal, context) =>
    save(
      effect.kind,
      {
        supportPanelWidth: effect.panelWidth,
        supportPanelHeight: effect.panelHeight,
        supportWindowWidth: effect.windowWidth,
        supportWindowHeight: effect.windowHeight,
      },
      dispatch,
      signal,
      context,
    ),
  'authFlow.saveGuestChoice': (effect, dispatch, signal, context) =>
    save(effect.kind, { accountAccess: effect.chosen ? 'guest' : 'signedIn' }, dispatch, signal, context),
  async 'persist.applyAutostart'(effect, dispatch, signal, context) {
    try {
      const answer = await context.host.autostartSet(effect.enabled);
      if (!signal.aborted) dispatch({ type: 'settings.autostartReported', registered: answer.registered === true });
    } catch {
      if (signal.aborted) return;
      dispatch({ type: 'shell.effectFailed', error: GENERIC_ERROR });
      dispatch({ type: 'settings.autostartReported', registered: !effect.enabled });
    }
  },
});
