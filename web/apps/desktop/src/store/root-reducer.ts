import { applyShellPatch, badgeRefresh, shellStep, trayStep } from './shell/slice';
import type { AppState } from './state';
import { journalTap } from './journal-tap';
import { accountDeleteStep } from './slices/account-delete';
import { authStep } from './slices/auth';
import { bootstrapStep } from './slices/bootstrap';
import { catalogStep } from './slices/catalog';
import { connectionStep } from './slices/connection';
import { devicesStep } from './slices/devices';
import { favoritesStep } from './slices/favorites';
import { latencyStep } from './slices/latency';
import { logsStep } from './slices/logs';
import { notificationsStep } from './slices/notifications';
import { ownServersStep } from './slices/own-servers';
import { plansStep } from './slices/plans';
import { proxiesStep } from './slices/proxies';
import { isStaleWebSignIn, sessionStep } from './slices/session';
import { connectionModeStep, settingsStep } from './slices/settings';
import { signInCodesStep } from './slices/sign-in-codes';
import { splitTunnelStep } from './slices/split-tunnel';
import { supportStep, supportViewed } from './slices/support';
import { trafficStep } from './slices/traffic';
import { updateStep } from './slices/update';
import type { CarriedAction } from './actions';
import { carry } from './carry';
import type { SliceResult, SliceStep } from './steps';
import { NO_EFFECTS, type Action, type Effect, type Reduction } from './types';

type SliceKey = keyof AppState;

/** A step of the root: one slice's step, or one of the root's own (the tray's refresh, the journal). */
type RootStep = (state: AppState, action: CarriedAction) => Reduction<AppState>;

function sliceLocal<K extends SliceKey>(key: K, step: SliceStep<AppState[K]>): RootStep {
  return (state, action) => withSlice(state, key, step(state[key], action));
}

function withSlice<K extends SliceKey>(state: AppState, key: K, result: SliceResult<AppState[K]>): Reduction<AppState> {
  let next = result.slice === state[key] ? state : { ...state, [key]: result.slice };
  if (result.shell) {
    const shell = applyShellPatch(next.shell, result.shell);
    if (shell !== next.shell) next = { ...next, shell };
  }
  return { state: next, effects: result.effects };
}

const STEPS: readonly RootStep[] = [
  sliceLocal('bootstrap', bootstrapStep),
  sliceLocal('session', sessionStep),
  sliceLocal('auth', authStep),
  sliceLocal('connection', connectionStep),
  sliceLocal('catalog', catalogStep),
  sliceLocal('favorites', favoritesStep),
  sliceLocal('devices', devicesStep),
  sliceLocal('plans', plansStep),
  sliceLocal('settings', settingsStep),
  sliceLocal('settings', connectionModeStep),
  sliceLocal('splitTunnel', splitTunnelStep),
  sliceLocal('ownServers', ownServersStep),
  sliceLocal('proxies', proxiesStep),
  sliceLocal('latency', latencyStep),
  sliceLocal('traffic', trafficStep),
  sliceLocal('logs', logsStep),
  sliceLocal('update', updateStep),
  sliceLocal('support', supportStep),
  sliceLocal('notifications', notificationsStep),
  sliceLocal('signInCodes', signInCodesStep),
  sliceLocal('accountDelete', accountDeleteStep),
  sliceLocal('shell', shellStep),
  trayStep,
  (state, action) => ({ state, effects: journalTap(action) }),
];

/**
 * Runs every slice's step in the fixed order above. A step sees its own slice and the action, to which the root
 * adds the few facts of other slices that the step decides on (see carry.ts); what a step asks of the shell
 * comes back as a patch.
 */
export function rootReducer(state: AppState, dispatched: Action): Reduction<AppState> {
  if (isStaleWebSignIn(state.session, dispatched)) return { state, effects: NO_EFFECTS };
  const viewedBefore = supportViewed(state.support, state.shell.activeTab);
  let current = state;
  let effects: readonly Effect[] = NO_EFFECTS;
  // Each step sees the facts as the steps before it have left them, as it would reading the state itself.
  let carriedFrom: AppState | null = null;
  let action = dispatched as CarriedAction;
  for (const step of STEPS) {
    if (current !== carriedFrom) {
      action = carry(current, dispatched, state);
      carriedFrom = current;
    }
    const result = step(current, action);
    current = result.state;
    if (result.effects.length > 0) effects = effects.length === 0 ? result.effects : [...effects, ...result.effects];
  }
  const viewedAfter = supportViewed(current.support, current.shell.activeTab);
  if (viewedAfter !== viewedBefore) effects = [...effects, { kind: 'support.viewing', viewing: viewedAfter }];
  return { state: current, effects: badgeRefresh(state, current, effects) };
}
