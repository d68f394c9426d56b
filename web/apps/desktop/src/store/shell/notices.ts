import type { Action } from '../types';
import type { Severity } from './patch';

export type Tone = 'success' | 'warning' | 'failure' | 'info';

export interface Notice {
  readonly id: string;
  readonly sequence: number;
  readonly tone: Tone;
  readonly titleKey: string;
  readonly messageKey: string | null;
  readonly safeCode: string | null;
  readonly actionKey: string | null;
  readonly action: Action | null;
}

/** A notice as callers ask for it: the shell numbers it and fills the missing members. */
export interface NoticeRequest {
  readonly id: string;
  readonly tone: Tone;
  readonly titleKey: string;
  readonly messageKey?: string | null;
  readonly safeCode?: string | null;
  readonly actionKey?: string | null;
  readonly action?: Action | null;
}

export interface Confirmation {
  readonly titleKey: string;
  readonly messageKey: string;
  readonly messageArgs?: Readonly<Record<string, string | number>>;
  readonly confirmKey: string;
  readonly destructive: boolean;
  readonly confirm: Action;
}

export interface NoticeStack {
  readonly notices: readonly Notice[];
  readonly noticeSequence: number;
}

const CONNECTION_NOTICE = 'connection';

// The code-bearing generic key has no wording of its own in a notice.
const shownKey = (key: string) => (key === 'common.error.withCode' ? 'common.error.generic' : key);

function stackOrder(a: Notice, b: Notice): number {
  if (a.id === CONNECTION_NOTICE) return -1;
  if (b.id === CONNECTION_NOTICE) return 1;
  return b.sequence - a.sequence;
}

export function showNotice<S extends NoticeStack>(state: S, request: NoticeRequest): S {
  const sequence = state.noticeSequence + 1;
  const notice: Notice = {
    id: request.id,
    sequence,
    tone: request.tone,
    titleKey: shownKey(request.titleKey),
    messageKey: request.messageKey == null ? null : shownKey(request.messageKey),
    safeCode: request.safeCode ?? null,
    actionKey: request.actionKey ?? null,
    action: request.action ?? null,
  };
  const notices = [...state.notices.filter((existing) => existing.id !== notice.id), notice].sort(stackOrder);
  return { ...state, notices, noticeSequence: sequence };
}

export function dropNotice<S extends NoticeStack>(state: S, id: string, sequence?: number): S {
  const notices = state.notices.filter((notice) => notice.id !== id || (sequence !== undefined && notice.sequence !== sequence));
  return notices.length === state.notices.length ? state : { ...state, notices };
}

const TONE_OF_SEVERITY: Readonly<Record<Severity, Tone>> = { error: 'failure', warning: 'warning', info: 'info' };

export function showSnackbar<S extends NoticeStack>(
  state: S,
  textKey: string,
  severity: Severity = 'info',
  safeCode: string | null = null,
  actionKey: string | null = null,
  action: Action | null = null,
): S {
  return showNotice(state, { id: textKey, titleKey: textKey, tone: TONE_OF_SEVERITY[severity], safeCode, actionKey, action });
}
