// What the front-end relies on from the engine's protocol: the value sets, read at run time. The operations
// and their deadlines are the engine table's, in operations.ts.
import { valueSet } from './value-set';

export const tunnelStates = valueSet(['preparing', 'connecting', 'connected', 'reconnecting', 'stopping', 'stopped', 'failed']);
export const updatePhases = valueSet(['idle', 'checking', 'available', 'downloading', 'staged', 'applying', 'failed']);
export const logLevels = valueSet(['DEBUG', 'INFO', 'WARN', 'ERROR']);
export const logRoutes = valueSet(['vpn', 'proxy']);
export const splitTunnelModes = valueSet(['off', 'only_listed', 'bypass']);

export const proxyLinkFindings = valueSet([
  'unrecognised_endpoint_shape',
  'not_recognised',
  'port_not_a_number',
  'port_out_of_range',
  'host_not_ascii',
  'ipv6_must_be_bracketed',
  'incomplete_credentials',
  'credentials_too_long',
  'unsupported_scheme',
  'unsupported_protocol_label',
  'shadowsocks_out_of_scope',
  'not_a_proxy_link',
  'rotation_url_unsupported_scheme',
  'rotation_url_too_long',
  'expiry_unreadable',
  'duplicate_in_file',
]);

export const proxyImportNotices = valueSet([
  'stripped_invisible_characters',
  'folded_homoglyphs',
  'truncated',
  'unknown_key_ignored',
  'remote_dns_already_default',
  'rotation_url_not_https',
  'assumed_day_first',
  'zone_assumed_local',
  'time_adjusted_for_dst',
  'unparsed_expiry',
  'duplicates_collapsed',
  'duplicate_entry_kind',
  'same_host_different_credentials',
  'too_many',
  'expired_on_import',
  'more_unparsed',
]);

export const connectionModes = valueSet(['tun', 'system_proxy', 'local_proxy']);
export const killSwitchModes = valueSet(['off', 'auto', 'always_on']);
export const updateUrgencies = valueSet(['none', 'optional', 'required']);
export const catalogueFreshness = valueSet(['fresh', 'failed', 'unsupported']);
export const serviceRoles = valueSet(['user', 'admin']);
export const signInStates = valueSet(['signed-out', 'pending', 'signed-in']);
export const clientKinds = valueSet(['ui', 'cli', 'test']);
export const locationAvailability = valueSet(['available', 'degraded', 'maintenance', 'unavailable']);
export const logSources = valueSet(['service', 'engine.packet', 'engine.stream', 'app']);
export const hostKeyAnswers = valueSet(['ok', 'missing', 'mismatch', 'ambiguous']);
export const entitlementStandings = valueSet(['active', 'trial', 'lapsed', 'blocked', 'unknown']);
export const proxySchemes = valueSet(['socks5', 'http', 'https', 'socks4']);

export const engineErrorCodes = valueSet([
  'E_CONTRACT',
  'E_UNSUPPORTED_VERSION',
  'E_HELLO_REQUIRED',
  'E_UNKNOWN_OP',
  'E_INVALID_PARAMS',
  'E_FORBIDDEN',
  'E_BUSY',
  'E_NOT_FOUND',
  'E_UNAVAILABLE',
  'E_OVERLOADED',
  'E_INTERNAL',
  'E_UPDATE_REQUIRED',
  'E_DEPLOY_IN_PROGRESS',
  'E_HOST_UNREACHABLE',
  'E_HOST_AUTH_REFUSED',
  'E_HOST_KEY_CHANGED',
  'E_SIGNIN_CODE_REJECTED',
  'E_SIGNIN_CODE_REFUSED',
  'E_AUTH_REJECTED',
  'E_AUTH_THROTTLED',
  'E_AUTH_NATIVE_UNSUPPORTED',
  'E_AUTH_WEB_BLOCKED',
  'E_HOST_UNSUPPORTED',
  'E_NOT_IMPORTABLE',
  'E_CREDENTIAL_REQUIRED',
]);

export const eventKinds = valueSet([
  'state',
  'killswitch',
  'update',
  'lease',
  'snapshot',
  'auth',
  'traffic',
  'catalog',
  'splittunnel',
  'ownServers',
  'ownServerDeployment',
  'ownServerGrantRevocation',
  'proxies',
  'proxyRotation',
  'notifications',
  'connectionMode',
]);
