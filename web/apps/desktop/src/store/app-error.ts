import { HostError } from '../host/host-error';
import { lookupText } from '../i18n';

export interface AppError {
  readonly messageKey: string;
  readonly safeCode: string | null;
  readonly retryable: boolean;
}

export const GENERIC_ERROR: AppError = Object.freeze({ messageKey: 'common.error.generic', safeCode: null, retryable: true });
export const UNREACHABLE_ERROR: AppError = Object.freeze({
  messageKey: 'common.error.serviceUnreachable',
  safeCode: null,
  retryable: true,
});

export function isAppError(value: unknown): value is AppError {
  if (typeof value !== 'object' || value === null) return false;
  const record = value as Record<string, unknown>;
  return typeof record.messageKey === 'string' && typeof record.retryable === 'boolean';
}

const UNREACHABLE_CODES = new Set(['E_HOST_ABSENT', 'E_SERVICE_UNAVAILABLE', 'E_LINK_FAILED', 'E_LINK_DROPPED', 'E_TIMEOUT']);

// code → [messageKey, retryable]; a code not listed shows the generic text with its code.
const SAFE_CODES: Readonly<Record<string, readonly [string, boolean]>> = {
  proxy_listen_failed: ['common.error.proxyListenFailed', false],
  connection_mode_conflict: ['common.error.connectionModeConflict', false],
  killswitch_required: ['common.error.killSwitchRequired', false],
  adapter_create_failed: ['common.error.adapterCreateFailed', true],
  adapter_unavailable: ['common.error.adapterUnavailable', false],
  device_over_limit: ['common.error.deviceOverLimit', false],
  device_proof_required: ['common.error.deviceProofRequired', false],
  device_revoked: ['common.error.deviceRevoked', false],
  E_BUSY: ['common.error.busy', true],
  E_UNAVAILABLE: ['common.error.unavailable', true],
  E_OVERLOADED: ['common.error.overloaded', true],
  E_FORBIDDEN: ['common.error.forbidden', false],
  E_NOT_FOUND: ['common.error.notFound', false],
  E_SIGNIN_CODE_REJECTED: ['auth.activation.rejected', false],
  E_INVALID_PARAMS: ['common.error.withCode', false],
  E_UPDATE_REQUIRED: ['common.error.updateRequired', false],
};

export function safeCodeError(code: string | null | undefined, retryable = true): AppError {
  if (code === undefined || code === null || code === '') return { ...GENERIC_ERROR, retryable };
  const known = Object.hasOwn(SAFE_CODES, code) ? SAFE_CODES[code] : undefined;
  if (known) return { messageKey: known[0], safeCode: code, retryable: known[1] };
  return { messageKey: 'common.error.withCode', safeCode: code, retryable };
}

export function toAppError(error: unknown, retryable = true): AppError {
  if (error instanceof HostError) {
    if (UNREACHABLE_CODES.has(error.code)) return UNREACHABLE_ERROR;
    // Something answers on the engine's pipe, but not as the engine: starting the service would not help.
    if (error.code === 'E_SERVICE_UNTRUSTED') return { messageKey: 'common.error.serviceUntrusted', safeCode: error.code, retryable: true };
    if (error.code === 'E_UPDATE_REQUIRED') {
      return { messageKey: 'common.error.updateRequired', safeCode: 'E_UPDATE_REQUIRED', retryable: false };
    }
    return safeCodeError(error.code, retryable);
  }
  return safeCodeError(null, retryable);
}

export function isUnsupported(error: unknown): boolean {
  return error instanceof HostError && error.code === 'E_UNKNOWN_OP';
}

/** Keys whose texts the store itself owns; they are read straight from the catalogues. */
export const STORE_OWNED_KEYS: ReadonlySet<string> = new Set([
  'settings.killSwitch.changeFailed',
  'common.retry',
  'home.latency.intercepted',
  'common.error.generic',
  'common.error.withCode',
  'common.error.network',
  'common.error.serviceUnreachable',
  'common.error.serviceUntrusted',
  'common.error.proxyListenFailed',
  'common.error.connectionModeConflict',
  'common.error.killSwitchRequired',
  'common.error.adapterCreateFailed',
  'common.error.adapterUnavailable',
  'common.error.deviceOverLimit',
  'common.error.deviceProofRequired',
  'common.error.deviceRevoked',
  'common.error.busy',
  'common.error.unavailable',
  'common.error.overloaded',
  'common.error.forbidden',
  'common.error.notFound',
  'common.error.updateRequired',
  'auth.activation.rejected',
  'home.connect.refused.serviceLink',
  'home.connect.refused.commandInFlight',
  'home.connect.refused.disconnecting',
  'home.connect.refused.noLocation',
  'locations.empty',
  'devices.empty',
  'devices.revoke.title',
  'devices.revoke.message',
  'devices.revoke.confirm',
  'logs.empty',
  'logs.unavailable',
  'logs.protocolUnsupported',
  'logs.clear.title',
  'logs.clear.message',
  'logs.clear.confirm',
  'settings.signOut.title',
  'settings.signOut.message',
  'settings.signOut.confirm',
  'shell.quit.title',
  'shell.quit.message',
  'shell.quit.systemProxyMessage',
  'shell.quit.localProxyMessage',
  'shell.quit.confirm',
  'update.installed',
  'update.rolledBack',
  'update.confirm.title',
  'update.confirm.message',
  'update.action.apply',
  'settings.connection.protocolAwg2Short',
  'settings.connection.protocolAwg3Short',
  'settings.connection.protocolVlessReality',
  'settings.connection.protocolShadowsocksReality',
  'settings.connection.protocolHysteria2',
  'proxy.row.protocol.http',
  'proxy.row.protocol.socks5',
  'proxy.row.protocol.httpsWindows',
  'proxy.row.protocol.socks4Windows',
  'error.connect.no_answer.title',
  'error.connect.no_answer.own_detail',
  'error.connect.no_answer.fleet_detail',
  'error.connect.no_locations.title',
  'error.connect.no_locations.detail',
  'error.connect.address.title',
  'error.connect.address.detail',
  'error.connect.no_traffic.title',
  'error.connect.no_traffic.own_detail',
  'error.connect.no_traffic.fleet_detail',
  'error.connect.tunnel_not_started.title',
  'error.connect.tunnel_not_started.detail',
  'error.connect.service.title',
  'error.connect.service.detail',
  'error.connect.previous_session.title',
  'error.connect.previous_session.detail',
]);

/** The part of a text set that `errorText` needs. */
export interface TextSource {
  has(key: string): boolean;
  t(key: string): string;
}

function snakeSegmentsToCamel(key: string): string {
  return key
    .split('.')
    .map((segment) => segment.replace(/_([a-z0-9])/g, (_, next: string) => next.toUpperCase()))
    .join('.');
}

export function errorText(error: AppError, locale: string, texts: TextSource): string {
  const generic = () => lookupText('common.error.generic', locale);
  const key = error.messageKey;
  if (key === 'common.error.withCode') return generic();
  if (STORE_OWNED_KEYS.has(key)) return lookupText(key, locale);
  for (const candidate of [key, snakeSegmentsToCamel(key)]) {
    if (texts.has(candidate)) return texts.t(candidate);
  }
  return generic();
}
