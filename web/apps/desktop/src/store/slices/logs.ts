import { LOADING, type Phase } from '../phase';
import { unchangedState } from '../steps';

export interface LogsSlice {
  readonly phase: Phase;
  readonly filter: { readonly source: string; readonly protocolId?: string | null };
  readonly lines: readonly unknown[];
  readonly truncated: boolean;
  readonly available: boolean;
  readonly busy: boolean;
  readonly showDebug: boolean;
  readonly level: 'all' | 'errors' | 'warnings';
  readonly visible: readonly unknown[];
}

export const initialLogs: LogsSlice = {
  phase: LOADING,
  filter: { source: 'all' },
  lines: [],
  truncated: false,
  available: true,
  busy: false,
  showDebug: false,
  level: 'all',
  visible: [],
};

export const logsStep = unchangedState;
