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
export const proxySchemes = valueSet(['socks5', 'http', 'https', 'socks4']);
