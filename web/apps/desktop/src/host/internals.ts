// The object the desktop shell injects into every page of ours before any page script runs.
// Only the host adapter reads it.

export interface ChannelRef {
  readonly __channel: number;
}

export interface InvokeOptions {
  headers?: Record<string, string>;
}

export interface OrtavoInternals {
  metadata: { windowLabel: string };
  invoke(command: string, args?: Record<string, unknown> | Uint8Array, options?: InvokeOptions): Promise<unknown>;
  channel(onMessage: (message: unknown) => void): ChannelRef;
  listen(event: string, handler: (payload: unknown) => void): Promise<number>;
  unlisten(event: string, id: number): Promise<void>;
  emit(event: string, payload?: unknown): Promise<void>;
  emitTo(label: string, event: string, payload?: unknown): Promise<void>;
}

export interface InternalsHolder {
  __ORTAVO__?: OrtavoInternals | undefined;
}

/** The shell's internals when the page runs under the host, else null. Asked at every call: never cached. */
export function findInternals(holder: InternalsHolder | undefined): OrtavoInternals | null {
  const internals = holder?.__ORTAVO__;
  return internals !== undefined && internals !== null && typeof internals === 'object' ? internals : null;
}
