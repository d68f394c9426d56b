import type { AppError } from '../app-error';
import type { AppState } from '../state';
import type { SliceResult, SliceStep } from '../steps';
import { displayStatus } from '../slices/connection';
import { updateAvailable } from '../slices/update';
import { supportUnreadTotal } from '../slices/support';
import { NO_EFFECTS, type Action, type Effect, type Reduction } from '../types';
import { dropNotice, showNotice, showSnackbar, type Confirmation, type Notice } from './notices';
import type { ShellPatch } from './patch';
import type { Tab } from './routes';
import { initialWindow, reduceWindow, type WindowState } from './window';

export interface ShellSlice {
  readonly activeTab: Tab;
  readonly notices: readonly Notice[];
  readonly confirmation: Confirmation | null;
  readonly windowVisible: boolean;
  readonly windowFocused: boolean;
  readonly noticeSequence: number;
  readonly locationPickerOpen: boolean;
  readonly locationPickerOrder: readonly string[];
  readonly locationPickerFavorites: number;
  readonly settingsRoute: string;
  readonly window: WindowState;
}

/** The shell's own actions: navigation, notices, dialogs, the window and quit. */
export type ShellAction =
  | { readonly type: 'shell.navigateTo'; readonly tab: Tab }
  | { readonly type: 'shell.settingsRouteOpened'; readonly route: string }
  | { readonly type: 'shell.settingsBackRequested' }
  | { readonly type: 'shell.locationPickerOpened' }
  | { readonly type: 'shell.locationPickerDismissed' }
  | { readonly type: 'shell.noticeDismissed'; readonly id: string; readonly sequence?: number }
  | { readonly type: 'shell.confirmationAccepted' }
  | { readonly type: 'shell.confirmationDismissed' }
  | { readonly type: 'shell.windowVisibilityChanged'; readonly visible: boolean }
  | { readonly type: 'shell.windowFocusChanged'; readonly focused: boolean }
  | { readonly type: 'shell.websiteRequested' }
  | { readonly type: 'shell.quitRequested' }
  | { readonly type: 'shell.quitConfirmed' }
  | { readonly type: 'shell.viewFailed'; readonly view: string; readonly error: AppError }
  /** The text set now shows `locale`: what was composed in the old language is composed again. */
  | { readonly type: 'shell.languageApplied'; readonly locale: string };

/** The shell's own effect: dispatching, once accepted, the action a confirmation held. */
export type ShellEffect = { readonly kind: 'shell.perform'; readonly action: Action };

export const initialShell: ShellSlice = {
  activeTab: 'home',
  notices: [],
  confirmation: null,
  windowVisible: true,
  windowFocused: false,
  noticeSequence: 0,
  locationPickerOpen: false,
  locationPickerOrder: [],
  locationPickerFavorites: 0,
  settingsRoute: 'hub',
  window: initialWindow,
};

/** After these the tray's model is built again from the state. */
const TRAY_REFRESH_ACTIONS: ReadonlySet<string> = new Set<Action['type']>([
  'connection.systemProxyFailed',
  'service.trafficSampled',
  'favorites.loaded',
  'favorites.toggled',
  'favorites.acknowledged',
  'favorites.rejected',
  'catalog.loaded',
  'catalog.locationSelected',
  'catalog.locationChosen',
  'catalog.selectionRestored',
  'ownServers.loaded',
  'ownServers.listChanged',
  'latency.measured',
  'latency.measureFailed',
  'settings.restored',
  'settings.themeChanged',
  'settings.localeChanged',
  'shell.languageApplied',
  'settings.motionChanged',
  'settings.stillnessChanged',
  'service.connectionModeChanged',
  'settings.connectionModeLoaded',
  'service.statusChanged',
  'service.linkChanged',
  'update.statusChanged',
]);

const closedPicker = { locationPickerOpen: false, locationPickerOrder: [], locationPickerFavorites: 0 } as const;

const saveLayout = (activeTab: Tab): Effect => ({ kind: 'persist.saveShellLayout', activeTab });

type Result = SliceResult<ShellSlice>;

/** The shell's step: navigation, notices, dialogs, the window and quit. */
export const shellStep: SliceStep<ShellSlice> = (shell, action) => {
  const windowed = reduceWindow(shell.window, action);
  if (windowed)
    return { slice: windowed.window === shell.window ? shell : { ...shell, window: windowed.window }, effects: windowed.effects };
  const same: Result = { slice: shell, effects: NO_EFFECTS };
  const put = (next: ShellSlice): Result => ({ slice: next, effects: NO_EFFECTS });
  switch (action.type) {
    case 'shell.navigateTo': {
      const tab = action.tab;
      if (tab === shell.activeTab && !shell.locationPickerOpen) {
        if (tab !== 'settings' || shell.settingsRoute === 'hub') return same;
        return put({ ...shell, settingsRoute: 'hub' });
      }
      const effects: Effect[] = [saveLayout(tab)];
      if (tab === 'devices' && action.signedIn) effects.push({ kind: 'api.loadDevices' });
      return { slice: { ...shell, ...closedPicker, activeTab: tab }, effects };
    }
    case 'shell.settingsRouteOpened': {
      const route = action.route;
      if (shell.activeTab === 'settings' && shell.settingsRoute === route) return same;
      return { slice: { ...shell, ...closedPicker, activeTab: 'settings', settingsRoute: route }, effects: [saveLayout('settings')] };
    }
    case 'shell.settingsBackRequested':
      if (shell.activeTab !== 'settings' || shell.settingsRoute === 'hub') return same;
      return put({ ...shell, settingsRoute: 'hub' });
    case 'shell.locationPickerOpened': {
      if (shell.locationPickerOpen) return same;
      const favourite = new Set(action.favoriteIds);
      const ids = action.locationIds;
      const favourites = ids.filter((id) => favourite.has(id));
      const order = [...favourites, ...ids.filter((id) => !favourite.has(id))];
      return put({ ...shell, locationPickerOpen: true, locationPickerOrder: order, locationPickerFavorites: favourites.length });
    }
    case 'shell.locationPickerDismissed':
    case 'connection.connectRequested':
      if (!shell.locationPickerOpen && shell.locationPickerOrder.length === 0) return same;
      return put({ ...shell, ...closedPicker });
    case 'shell.effectFailed': {
      const error = action.error;
      return put(showSnackbar(shell, error.messageKey, 'error', error.safeCode));
    }
    case 'shell.noticeRequested':
      return put(showNotice(shell, action.notice));
    case 'shell.noticeDismissed':
      return put(dropNotice(shell, action.id, action.sequence));
    case 'shell.confirmationAccepted': {
      const confirmation = shell.confirmation;
      if (!confirmation) return same;
      return { slice: { ...shell, confirmation: null }, effects: [{ kind: 'shell.perform', action: confirmation.confirm }] };
    }
    case 'shell.confirmationDismissed':
      if (!shell.confirmation) return same;
      return put({ ...shell, confirmation: null });
    case 'session.signInCodeIssued':
      if (shell.activeTab === 'home') return same;
      return { slice: { ...shell, activeTab: 'home' }, effects: [saveLayout('home')] };
    case 'shell.windowVisibilityChanged':
      if (action.visible === shell.windowVisible) return same;
      return put({ ...shell, windowVisible: action.visible });
    case 'shell.windowFocusChanged':
      if (action.focused === shell.windowFocused) return same;
      return put({ ...shell, windowFocused: action.focused });
    case 'shell.websiteRequested':
      return { slice: shell, effects: [{ kind: 'tray.openWebsite' }] };
    case 'shell.quitRequested': {
      if (action.tunnelConnected && !shell.confirmation) {
        const mode = action.connectionMode;
        const messageKey =
          mode === 'system_proxy'
            ? 'shell.quit.systemProxyMessage'
            : mode === 'local_proxy'
              ? 'shell.quit.localProxyMessage'
              : 'shell.quit.message';
        const confirmation: Confirmation = {
          titleKey: 'shell.quit.title',
          messageKey,
          confirmKey: 'shell.quit.confirm',
          destructive: false,
          confirm: { type: 'shell.quitConfirmed' },
        };
        return put({ ...shell, confirmation });
      }
      return { slice: closeConfirmation(shell), effects: [{ kind: 'tray.quit' }] };
    }
    case 'shell.quitConfirmed':
      return { slice: closeConfirmation(shell), effects: [{ kind: 'tray.quit' }] };
    default:
      return same;
  }
};

function closeConfirmation(shell: ShellSlice): ShellSlice {
  return shell.confirmation ? { ...shell, confirmation: null } : shell;
}

/** The tray's menu follows the tunnel, the locations and updates: after the actions that move them it is redrawn. */
export function trayStep(state: AppState, action: Action): Reduction<AppState> {
  return { state, effects: TRAY_REFRESH_ACTIONS.has(action.type) ? [trayRefresh(state)] : NO_EFFECTS };
}

function trayRefresh(state: AppState): Effect {
  return { kind: 'tray.update', phase: displayStatus(state.connection), updateAvailable: updateAvailable(state.update) };
}

/** The tray's unread badge follows the support threads, whatever action moved them. */
export function badgeRefresh(before: AppState, after: AppState, effects: readonly Effect[]): readonly Effect[] {
  if (before.support === after.support || supportUnreadTotal(before.support) === supportUnreadTotal(after.support)) return effects;
  return effects.some((effect) => effect.kind === 'tray.update') ? effects : [...effects, trayRefresh(after)];
}

/** Applies what a slice-local reducer asked of the shell, in the fixed order. */
export function applyShellPatch(shell: ShellSlice, patch: ShellPatch): ShellSlice {
  let next = shell;
  if (patch.confirmation !== undefined && patch.confirmation !== next.confirmation) {
    next = { ...next, confirmation: patch.confirmation };
  }
  if (patch.clearNotice !== undefined) next = dropNotice(next, patch.clearNotice);
  const titled = patch.clearNoticeTitled;
  if (titled && next.notices.some((n) => n.id === titled.id && n.titleKey === titled.titleKey)) next = dropNotice(next, titled.id);
  if (patch.notice) next = showNotice(next, patch.notice);
  if (patch.snackbar) {
    const { messageKey, severity, safeCode, actionKey, action } = patch.snackbar;
    next = showSnackbar(next, messageKey, severity, safeCode ?? null, actionKey ?? null, action ?? null);
  }
  return next;
}
