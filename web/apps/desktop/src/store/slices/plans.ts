import type { AppError } from '../app-error';
import { unchangedState } from '../steps';

export interface PlansSlice {
  readonly plans: readonly unknown[];
  readonly loading: boolean;
  readonly loaded: boolean;
  readonly lastError: AppError | null;
}

export const initialPlans: PlansSlice = { plans: [], loading: false, loaded: false, lastError: null };

export const plansStep = unchangedState;
