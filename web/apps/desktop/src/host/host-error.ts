export class HostError extends Error {
  override readonly name = 'HostError';
  readonly code: string;
  readonly op: string;
  readonly reason: string | null;
  readonly minimumBytes: number | null;
  readonly retryAfterMs: number | null;

  constructor(
    code: string,
    message: string,
    op: string,
    reason: string | null = null,
    minimumBytes: number | null = null,
    retryAfterMs: number | null = null,
  ) {
    super(message);
    this.code = code;
    this.op = op;
    this.reason = reason;
    this.minimumBytes = minimumBytes;
    this.retryAfterMs = retryAfterMs;
  }

  // The host's own booleans are not copied: they follow from the code.
  get unsupported(): boolean {
    return this.code === 'E_UNKNOWN_OP';
  }

  get updateRequired(): boolean {
    return this.code === 'E_UPDATE_REQUIRED';
  }
}

function finiteOrNull(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

/** Turns whatever the shell rejected with into a HostError carrying `op`. */
export function toHostError(rejection: unknown, op: string): HostError {
  if (rejection instanceof HostError) return rejection;
  if (typeof rejection === 'object' && rejection !== null) {
    const record = rejection as Record<string, unknown>;
    const { code, message } = record;
    if (typeof code === 'string' && (typeof message === 'string' || message === undefined)) {
      return new HostError(
        code,
        message ?? code,
        op,
        typeof record.reason === 'string' ? record.reason : null,
        finiteOrNull(record.minimumBytes),
        finiteOrNull(record.retryAfterMs),
      );
    }
  }
  if (typeof rejection === 'string') return new HostError('E_HOST', rejection, op);
  if (rejection instanceof Error) return new HostError('E_HOST', rejection.message, op);
  return new HostError('E_HOST', 'хост отклонил вызов без объяснения', op);
}
