import { unchangedState } from '../steps';

export interface UpdateSlice {
  readonly statusRevision: number;
  readonly phase: string;
  readonly version: string | null;
  readonly percent: number | null;
  readonly mandatory: boolean;
  readonly storeUrl: string | null;
  readonly selfApplyRefused: boolean;
  readonly safeErrorCode: string | null;
  readonly postponedVersion: string | null;
  readonly applyWhenStaged: boolean;
  readonly serviceApplyPending: boolean;
  readonly manualCheck: 'idle' | 'checking' | 'upToDate' | 'available' | 'failed';
}

export const initialUpdate: UpdateSlice = {
  statusRevision: 0,
  phase: 'unknown',
  version: null,
  percent: null,
  mandatory: false,
  storeUrl: null,
  selfApplyRefused: false,
  safeErrorCode: null,
  postponedVersion: null,
  applyWhenStaged: false,
  serviceApplyPending: false,
  manualCheck: 'idle',
};

export const updateStep = unchangedState;

const AVAILABLE_PHASES = new Set(['available', 'downloading', 'staged', 'applying']);

export function updateAvailable(update: UpdateSlice): boolean {
  return AVAILABLE_PHASES.has(update.phase);
}
