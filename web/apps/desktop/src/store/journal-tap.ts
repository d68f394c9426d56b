import { isAppError } from './app-error';
import { NO_EFFECTS, type Action, type Effect } from './types';

// Failures that carry no AppError but still belong in the journal: what each action gives as code and key.
function untypedFailure(action: Action): { safeCode: string | null; messageKey: string } | null {
  switch (action.type) {
    case 'splitTunnel.scanFailed':
      return { safeCode: action.safeCode, messageKey: 'common.error.generic' };
    case 'support.attachmentUploadFailed':
      return { safeCode: action.code, messageKey: 'common.error.generic' };
    case 'support.attachmentFetchFailed':
      return { safeCode: null, messageKey: 'common.error.generic' };
    case 'auth.refused':
      return { safeCode: action.refusal.safeCode, messageKey: 'auth.failed' };
    case 'signInCodes.failed':
      return { safeCode: action.safeCode, messageKey: action.messageKey };
    default:
      return null;
  }
}

/** The last step of the root reducer: changes nothing, journals failures. */
export function journalTap(action: Action): readonly Effect[] {
  if ('error' in action && isAppError(action.error)) {
    const source = action.type === 'shell.backgroundFailed' ? action.effect : action.type;
    return [{ kind: 'journal.failed', source, safeCode: action.error.safeCode, messageKey: action.error.messageKey }];
  }
  const untyped = untypedFailure(action);
  if (!untyped) return NO_EFFECTS;
  return [{ kind: 'journal.failed', source: action.type, ...untyped }];
}
