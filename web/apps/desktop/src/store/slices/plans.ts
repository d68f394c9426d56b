import type { AppError } from '../app-error';
import type { Plan } from '../records/account';
import { routeName } from '../shell/routes';
import type { AppState } from '../state';
import type { StateStep } from '../steps';
import { NO_EFFECTS, type Effect } from '../types';

export interface PlansSlice {
  readonly plans: readonly Plan[];
  readonly loading: boolean;
  readonly loaded: boolean;
  readonly lastError: AppError | null;
}

export const initialPlans: PlansSlice = { plans: [], loading: false, loaded: false, lastError: null };

export type PlansAction =
  | { readonly type: 'plans.requested' }
  | { readonly type: 'plans.loaded'; readonly items: readonly Plan[] }
  | { readonly type: 'plans.loadFailed'; readonly error: AppError }
  | { readonly type: 'shell.checkoutRequested'; readonly planCode: string };

export type PlansEffect = { readonly kind: 'api.loadAccount' } | { readonly kind: 'tray.openCheckout'; readonly planCode: string };

export const plansNeedLoading = (plans: PlansSlice) => !plans.loading && !plans.loaded;

const withPlans = (state: AppState, patch: Partial<PlansSlice>, effects: readonly Effect[] = NO_EFFECTS) => ({
  state: { ...state, plans: { ...state.plans, ...patch } },
  effects,
});

export const plansStep: StateStep = (state, a) => {
  const plans = state.plans;
  const same = { state, effects: NO_EFFECTS };
  switch (a.type) {
    case 'plans.requested':
      if (plans.loading) return same;
      return withPlans(state, { loading: true, lastError: null }, [{ kind: 'api.loadAccount' }]);
    // The session's own reducer already asks for the account.
    case 'session.established':
      return plans.loading ? same : withPlans(state, { loading: true });
    case 'shell.settingsRouteOpened':
      if (routeName(a.route) !== 'account' || !plansNeedLoading(plans)) return same;
      return withPlans(state, { loading: true }, [{ kind: 'api.loadAccount' }]);
    case 'plans.loaded':
      return withPlans(state, { plans: a.items, loaded: true, loading: false });
    case 'plans.loadFailed':
      return withPlans(state, { loading: false, lastError: a.error });
    case 'shell.checkoutRequested': {
      const code = a.planCode.trim();
      return code === '' ? same : { state, effects: [{ kind: 'tray.openCheckout', planCode: code }] };
    }
    default:
      return same;
  }
};
