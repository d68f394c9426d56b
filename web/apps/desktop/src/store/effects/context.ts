import type { HostAdapter } from '../../host/adapter';
import type { I18n } from '../../i18n';
import type { AppState } from '../state';

/** What every effect handler is given by the store. */
export interface EffectContext {
  readonly host: HostAdapter;
  readonly getState: () => AppState;
  readonly i18n: () => I18n;
  readonly now: () => number;
  readonly supportThreadId?: string;
  readonly wait: (ms: number) => Promise<void>;
  /** Whether the system's colour scheme is dark; light when not known. */
  readonly prefersDark?: () => boolean;
}
