import type { AppError } from '../app-error';
import type { AppState } from '../state';
import type { StateStep } from '../steps';
import { currentConnectionMode } from '../slices/settings';
import { displayStatus, isConnected } from '../slices/connection';
import { updateAvailable } from '../slices/update';
import { supportUnreadTotal } from '../slices/support';
import { NO_EFFECTS, type Action, type Effect } from '../types';
import { dropNotice, showNotice, showSnackbar, type Confirmation, type Notice } from './notices';
import type { ShellPatch } from './patch';
import type { Tab } from './routes';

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

function withShell(state: AppState, shell: ShellSlice): AppState {
  return shell === state.shell ? state : { ...state, shell };
}

function reduceShell(state: AppState, action: Action): { state: AppState; effects: readonly Effect[] } {
  const shell = state.shell;
  const same = { state, effects: NO_EFFECTS };
  switch (action.type) {
    case 'shell.navigateTo': {
      const tab = action.tab;
      if (tab === shell.activeTab && !shell.locationPickerOpen) {
        if (tab !== 'settings' || shell.settingsRoute === 'hub') return same;
        return { state: withShell(state, { ...shell, settingsRoute: 'hub' }), effects: NO_EFFECTS };
      }
      const effects: Effect[] = [saveLayout(tab)];
      if (tab === 'devices' && state.session.isAuthenticated) effects.push({ kind: 'api.loadDevices' });
      return { state: withShell(state, { ...shell, ...closedPicker, activeTab: tab }), effects };
    }
    case 'shell.settingsRouteOpened': {
      const route = action.route;
      if (shell.activeTab === 'settings' && shell.settingsRoute === route) return same;
      let next: AppState = withShell(state, { ...shell, ...closedPicker, activeTab: 'settings', settingsRoute: route });
      const effects: Effect[] = [saveLayout('settings')];
      if (route === 'journal') {
        next = { ...next, logs: { ...next.logs, busy: true } };
        effects.push({ kind: 'logs.read', filter: next.logs.filter });
      }
      return { state: next, effects };
    }
    case 'shell.settingsBackRequested':
      if (shell.activeTab !== 'settings' || shell.settingsRoute === 'hub') return same;
      return { state: withShell(state, { ...shell, settingsRoute: 'hub' }), effects: NO_EFFECTS };
    case 'shell.locationPickerOpened': {
      if (shell.locationPickerOpen) return same;
      const favourite = new Set(state.favorites.ids);
      const ids = state.catalog.locations.map((location) => location.id);
      const favourites = ids.filter((id) => favourite.has(id));
      const order = [...favourites, ...ids.filter((id) => !favourite.has(id))];
      return {
        state: withShell(state, {
          ...shell,
          locationPickerOpen: true,
          locationPickerOrder: order,
          locationPickerFavorites: favourites.length,
        }),
        effects: NO_EFFECTS,
      };
    }
    case 'shell.locationPickerDismissed':
    case 'connection.connectRequested':
      if (!shell.locationPickerOpen && shell.locationPickerOrder.length === 0) return same;
      return { state: withShell(state, { ...shell, ...closedPicker }), effects: NO_EFFECTS };
    case 'shell.effectFailed': {
      const error = action.error;
      return { state: withShell(state, showSnackbar(shell, error.messageKey, 'error', error.safeCode)), effects: NO_EFFECTS };
    }
    case 'shell.noticeRequested':
      return { state: withShell(state, showNotice(shell, action.notice)), effects: NO_EFFECTS };
    case 'shell.noticeDismissed':
      return { state: withShell(state, dropNotice(shell, action.id, action.sequence)), effects: NO_EFFECTS };
    case 'shell.confirmationAccepted': {
      const confirmation = shell.confirmation;
      if (!confirmation) return same;
      return {
        state: withShell(state, { ...shell, confirmation: null }),
        effects: [{ kind: 'shell.perform', action: confirmation.confirm }],
      };
    }
    case 'shell.confirmationDismissed':
      if (!shell.confirmation) return same;
      return { state: withShell(state, { ...shell, confirmation: null }), effects: NO_EFFECTS };
    case 'session.signInCodeIssued':
      if (shell.activeTab === 'home') return same;
      return { state: withShell(state, { ...shell, activeTab: 'home' }), effects: [saveLayout('home')] };
    case 'shell.windowVisibilityChanged':
      if (action.visible === shell.windowVisible) return same;
      return { state: withShell(state, { ...shell, windowVisible: action.visible }), effects: NO_EFFECTS };
    case 'shell.windowFocusChanged':
      if (action.focused === shell.windowFocused) return same;
      return { state: withShell(state, { ...shell, windowFocused: action.focused }), effects: NO_EFFECTS };
    case 'shell.websiteRequested':
      return { state, effects: [{ kind: 'tray.openWebsite' }] };
    case 'shell.quitRequested': {
      if (isConnected(state.connection) && !shell.confirmation) {
        const mode = currentConnectionMode(state.settings);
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
        return { state: withShell(state, { ...shell, confirmation }), effects: NO_EFFECTS };
      }
      return { state: withShell(state, closeConfirmation(shell)), effects: [{ kind: 'tray.quit' }] };
    }
    case 'shell.quitConfirmed':
      return { state: withShell(state, closeConfirmation(shell)), effects: [{ kind: 'tray.quit' }] };
    default:
      return same;
  }
}

function closeConfirmation(shell: ShellSlice): ShellSlice {
  return shell.confirmation ? { ...shell, confirmation: null } : shell;
}

/** The shell's step of the root reducer: navigation, notices, dialogs, quit, and the tray refresh. */
export const shellStep: StateStep = (state, action) => {
  const reduced = reduceShell(state, action);
  if (!TRAY_REFRESH_ACTIONS.has(action.type)) return reduced;
  return { state: reduced.state, effects: [...reduced.effects, trayRefresh(reduced.state)] };
};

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
