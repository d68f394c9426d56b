// Types of harness.mjs for the front-end's tests.
export declare const certificate: Buffer;

export interface StandIn {
  readonly origin: string;
  readonly controlPath: string;
  engine(op: string, account: string, params?: Record<string, unknown>): Promise<Record<string, unknown> & { error?: string }>;
  control(op: string, params?: Record<string, unknown>): Promise<Record<string, unknown>>;
  socketFactory(url: string, protocol: string): unknown;
  readonly fetchOptions: { readonly ca: Buffer };
  stop(): Promise<void>;
}

export declare function startStandIn(options?: { agentDelayMs?: number }): Promise<StandIn>;
