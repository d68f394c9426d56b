// What the front-end relies on from the engine's protocol. Only the value sets are read at run time; the
// operation list and time limits are kept as the record of the protocol (the host enforces the limits).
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

/** The engine's operations in protocol order. */
export const OPERATIONS = [
  'hello',
  'ping',
  'subscribe',
  'status',
  'start',
  'stop',
  'probe',
  'connection.mode.get',
  'connection.mode.set',
  'killswitch.get',
  'killswitch.set',
  'update.check',
  'update.apply',
  'update.status',
  'capabilities',
  'locations.list',
  'devices.list',
  'lease.status',
  'speedtest.status',
  'speedtest.claim',
  'speedtest.run',
  'latency.measure',
  'devices.rename',
  'devices.revoke',
  'favorites.get',
  'favorites.set',
  'logs.read',
  'logs.clear',
  'auth.status',
  'auth.begin',
  'auth.web.begin',
  'auth.cancel',
  'auth.sign-out',
  'auth.activate',
  'auth.password',
  'auth.signUp',
  'auth.resendVerification',
  'auth.resetPassword',
  'signincode.list',
  'signincode.issue',
  'signincode.reveal',
  'signincode.revoke',
  'account.delete',
  'notifications.list',
  'notifications.refresh',
  'notifications.markRead',
  'account.status',
  'account.trial',
  'support.ticket',
  'support.attachmentIntent',
  'support.attachmentLink',
  'support.history',
  'splittunnel.get',
  'splittunnel.set',
  'splittunnel.validateMatcher',
  'splittunnel.revalidate',
  'splittunnel.watch.start',
  'splittunnel.watch.progress',
  'splittunnel.watch.stop',
  'splittunnel.export',
  'splittunnel.preview',
  'splittunnel.assignments.set',
  'splittunnel.probe',
  'splittunnel.scans.list',
  'splittunnel.scans.save',
  'splittunnel.scans.get',
  'splittunnel.scans.delete',
  'splittunnel.review.get',
  'splittunnel.review.set',
  'ownserver.list',
  'ownserver.get',
  'ownserver.deploy',
  'ownserver.cancel',
  'ownserver.erase',
  'ownserver.forget',
  'ownserver.rename',
  'ownserver.grantIssue',
  'ownserver.grants',
  'ownserver.grantRevoke',
  'ownserver.grantDocument',
  'ownserver.import',
  'ownserver.journal.list',
  'ownserver.journal.clear',
  'ownserver.transcript',
  'ownserver.grantRename',
  'ownserver.acceptHostKey',
  'ownserver.probe',
  'ownserver.coverDns',
  'ownserver.traffic',
  'ownserver.credentialSave',
  'ownserver.credentialForget',
  'ownserver.redeploy',
  'ownserver.installerUpdate',
  'ownserver.connect',
  'proxy.list',
  'proxy.get',
  'proxy.import',
  'proxy.rename',
  'proxy.country',
  'proxy.door',
  'proxy.forget',
  'proxy.connect',
  'proxy.rotate',
  'proxy.rotateCancel',
  'proxy.rotations',
  'proxy.journal',
  'proxy.document',
  'proxy.pin',
  'proxy.check',
  'proxy.credentials',
  'proxy.rotateSkipCheck',
  'proxy.importSelected',
  'bootstrap',
  'preferences.get',
  'preferences.set',
] as const;

export type Operation = (typeof OPERATIONS)[number];

/** Operations that only go through the typed secret-bearing commands; the generic call refuses them. */
export const SECRET_OPERATIONS: readonly Operation[] = [
  'auth.password',
  'auth.signUp',
  'proxy.credentials',
  'ownserver.deploy',
  'ownserver.erase',
  'ownserver.grantIssue',
  'ownserver.grantRevoke',
  'ownserver.probe',
  'ownserver.traffic',
  'ownserver.credentialSave',
];

const LONGER_LIMITS: ReadonlyArray<readonly [number, readonly Operation[]]> = [
  [
    15000,
    [
      'start',
      'stop',
      'update.check',
      'auth.begin',
      'auth.web.begin',
      'auth.activate',
      'notifications.refresh',
      'ownserver.coverDns',
      'bootstrap',
    ],
  ],
  [20000, ['locations.list', 'devices.list', 'auth.password', 'proxy.check']],
  [30000, ['probe', 'latency.measure']],
  [
    60000,
    [
      'speedtest.run',
      'ownserver.deploy',
      'ownserver.erase',
      'ownserver.grantIssue',
      'ownserver.grantRevoke',
      'ownserver.grantRename',
      'ownserver.acceptHostKey',
      'ownserver.probe',
      'ownserver.traffic',
      'ownserver.credentialSave',
      'ownserver.redeploy',
    ],
  ],
  [240000, ['ownserver.installerUpdate']],
];

/** Each operation's time limit in milliseconds (10 s unless listed longer); the host adds 5 s of slack. */
export const TIME_LIMITS: Readonly<Record<Operation, number>> = Object.fromEntries(
  OPERATIONS.map((op) => [op, LONGER_LIMITS.find(([, ops]) => ops.includes(op))?.[0] ?? 10000]),
) as Record<Operation, number>;

export const DEADLINE_SLACK_MS = 5000;
