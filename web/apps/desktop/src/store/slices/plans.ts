import type { AppError } from '../app-error';
import type { Plan } from '../records/account';
import { routeName } from '../shell/routes';
import type { SliceResult, SliceStep } from '../steps';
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

const withPlans = (plans: PlansSlice, patch: Partial<PlansSlice>, effects: readonly Effect[] = NO_EFFECTS): SliceResult<PlansSlice> => ({
  slice: { ...plans, ...patch },
  effects,
});

export const plansStep: SliceStep<PlansSlice> = (plans, a) => {
  const same = { slice: plans, effects: NO_EFFECTS };
  switch (a.type) {
    case 'plans.requested':
      if (plans.loading) return same;
      return withPlans(plans, { loading: true, lastError: null }, [{ kind: 'api.loadAccount' }]);
    // The session's own reducer already asks for the account.
    case 'session.established':
      return plans.loading ? same : withPlans(plans, { loading: true });
    case 'shell.settingsRouteOpened':
      if (routeName(a.route) !== 'account' || !plansNeedLoading(plans)) return same;
      return withPlans(plans, { loading: true }, [{ kind: 'api.loadAccount' }]);
    case 'plans.loaded':
      return withPlans(plans, { plans: a.items, loaded: true, loading: false });
    case 'plans.loadFailed':
      return withPlans(plans, { loading: false, lastError: a.error });
    case 'shell.checkoutRequested': {
      const code = a.planCode.trim();
      return code === '' ? same : { slice: plans, effects: [{ kind: 'tray.openCheckout', planCode: code }] };
    }
    default:
      return same;
  }
};
