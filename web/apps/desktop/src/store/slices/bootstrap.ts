import type { AppError } from '../app-error';
import { LOADING, type Phase } from '../phase';
import { unchangedState } from '../steps';

export interface BootstrapSlice {
  readonly requestRevision: number;
  readonly phase: Phase;
  readonly maintenance: { code: string; message: string | null; untilUnixMs: number | null } | null;
  readonly minimumVersion: string | null;
  readonly completed: boolean;
  readonly variantsSupported: boolean;
  readonly lastError: AppError | null;
}

export const initialBootstrap: BootstrapSlice = {
  requestRevision: 0,
  phase: LOADING,
  maintenance: null,
  minimumVersion: null,
  completed: false,
  variantsSupported: false,
  lastError: null,
};

export const bootstrapStep = unchangedState;
