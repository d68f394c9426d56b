import { DEFAULT_LIMITS, type SupportLimits } from '../src/support/protocol';

/**
 * The limits of a "ready" frame as the server sends them: the codec's defaults, without the one member a
 * server may leave out unless a test names it.
 */
export function wireLimits(overrides: Partial<SupportLimits> = {}): Record<string, number> {
  const limits: Record<string, number> = { ...DEFAULT_LIMITS, ...overrides };
  if (!('typingPreviewMaxChars' in overrides)) delete limits.typingPreviewMaxChars;
  return limits;
}

/** An open thread's record as a "ready" frame lists it. */
export const openThreadRecord = (threadId: string, lastSeq: number, at: string, extra: Record<string, unknown> = {}) => ({
  threadId,
  status: 'open',
  lastSeq,
  unreadCount: 0,
  createdAt: at,
  updatedAt: at,
  ...extra,
});

/** A "ready" frame of the user's session, as plain data to encode or to decode. */
export function readyRecord(options: {
  readonly sessionId: string;
  readonly serverTime: string;
  readonly threads: readonly unknown[];
  readonly limits?: Partial<SupportLimits>;
  readonly extra?: Record<string, unknown>;
}): Record<string, unknown> {
  return {
    type: 'ready',
    protocol: 'ortavo.support.v1',
    sessionId: options.sessionId,
    serverTime: options.serverTime,
    actor: { kind: 'user' },
    threads: options.threads,
    limits: wireLimits(options.limits),
    commandsVersion: 1,
    ...options.extra,
  };
}
