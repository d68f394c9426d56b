import { decodeHistoryPage, SupportError } from './protocol';
import type { SupportPorts } from './client';
import type { NonSecretOperation } from '../services/operations';

type IpcCall = (op: NonSecretOperation, params?: Record<string, unknown> | null) => Promise<Record<string, unknown>>;

const refusal = (answer: Record<string, unknown>, fallback: string) =>
  new SupportError(0, typeof answer.refused === 'string' && answer.refused !== '' ? answer.refused : fallback);

const isUnknownOp = (error: unknown) => (error as { code?: unknown } | null)?.code === 'E_UNKNOWN_OP';

/** The ticket and history ports over the engine's generic call. */
export function createSupportPorts(ipcCall: IpcCall, onUnavailable: () => void): SupportPorts {
  return {
    ticket: {
      async mint() {
        let answer: Record<string, unknown>;
        try {
          answer = await ipcCall('support.ticket', null);
        } catch (error) {
          // An engine without support turns the feature off for the rest of the run.
          if (isUnknownOp(error)) onUnavailable();
          throw error;
        }
        const ticket = answer.ticket as { url?: unknown; expiresAt?: unknown } | null | undefined;
        if (ticket && typeof ticket.url === 'string') {
          return { url: ticket.url, expiresAt: typeof ticket.expiresAt === 'string' ? ticket.expiresAt : '' };
        }
        throw refusal(answer, 'upstream_unreachable');
      },
    },
    history: {
      async load({ threadId, beforeSeq, limit }) {
        const answer = await ipcCall('support.history', { threadId, limit, ...(beforeSeq !== null ? { beforeSeq } : {}) });
        if (answer.page === null || answer.page === undefined) throw refusal(answer, 'support_unavailable');
        const page = decodeHistoryPage(answer.page);
        if (!page.ok) throw new SupportError(0, '');
        return page.value;
      },
    },
  };
}
