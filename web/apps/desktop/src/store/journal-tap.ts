import { isAppError } from './app-error';
import { NO_EFFECTS, type Action, type Effect } from './types';

const str = (value: unknown): string | null => (typeof value === 'string' ? value : null);

// Failures that carry no AppError but still belong in the journal: what each action gives as code and key.
const UNTYPED_FAILURES: Readonly<Record<string, (action: Action) => { safeCode: string | null; messageKey: string }>> = {
  'splitTunnel.scanFailed': (action) => ({ safeCode: str(action.safeCode), messageKey: 'common.error.generic' }),
  'support.attachmentUploadFailed': (action) => ({ safeCode: str(action.code), messageKey: 'common.error.generic' }),
  'support.attachmentFetchFailed': () => ({ safeCode: null, messageKey: 'common.error.generic' }),
  'auth.refused': (action) => ({
    safeCode: str((action.refusal as { safeCode?: unknown } | null | undefined)?.safeCode),
    messageKey: 'auth.failed',
  }),
  'signInCodes.failed': (action) => ({
    safeCode: str(action.safeCode),
    messageKey: str(action.messageKey) ?? 'common.error.generic',
  }),
};

/** The last step of the root reducer: changes nothing, journals failures. */
export function journalTap(action: Action): readonly Effect[] {
  if (isAppError(action.error)) {
    const source = action.type === 'shell.backgroundFailed' ? (str(action.effect) ?? action.type) : action.type;
    return [{ kind: 'journal.failed', source, safeCode: action.error.safeCode, messageKey: action.error.messageKey }];
  }
  const untyped = Object.hasOwn(UNTYPED_FAILURES, action.type) ? UNTYPED_FAILURES[action.type] : undefined;
  if (!untyped) return NO_EFFECTS;
  return [{ kind: 'journal.failed', source: action.type, ...untyped(action) }];
}
