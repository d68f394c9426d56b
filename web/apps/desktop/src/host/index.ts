export * from './adapter';
export { HostError, toHostError } from './host-error';
export type { OrtavoInternals, InternalsHolder, ChannelRef } from './internals';
export { HostProvider, useHost } from './provider';
