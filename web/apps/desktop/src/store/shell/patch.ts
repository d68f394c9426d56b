import type { Action } from '../types';
import type { Confirmation, NoticeRequest } from './notices';

export type Severity = 'error' | 'warning' | 'info';

export interface Snackbar {
  readonly messageKey: string;
  readonly severity?: Severity;
  readonly safeCode?: string | null;
  readonly actionKey?: string | null;
  readonly action?: Action | null;
}

/** What a slice-local reducer asks of the shell besides its own slice. */
export interface ShellPatch {
  readonly confirmation?: Confirmation | null;
  readonly clearNotice?: string;
  /** Drops the notice of this id only while it is the one of this title. */
  readonly clearNoticeTitled?: { readonly id: string; readonly titleKey: string };
  readonly notice?: NoticeRequest;
  readonly snackbar?: Snackbar;
}
