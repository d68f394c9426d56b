export const TABS = ['home', 'locations', 'devices', 'support', 'settings'] as const;
export type Tab = (typeof TABS)[number];

export function isTab(value: unknown): value is Tab {
  return typeof value === 'string' && (TABS as readonly string[]).includes(value);
}

export const SETTINGS_ROUTES = [
  'hub',
  'account',
  'accountDelete',
  'devices',
  'diagnostics',
  'personalization',
  'privacy',
  'splitTunnel',
  'splitTunnelEditor',
  'splitTunnelSavedScan',
  'splitTunnelModeSets',
  'splitTunnelShare',
  'splitTunnelImport',
  'serverDeploy',
  'serverDeployTranscript',
  'serverDeployClients',
  'serverDeployImport',
  'serverDeployWizard',
  'serverDeployJournal',
  'serverDeployErase',
  'journal',
  'proxy',
  'proxyImport',
  'proxyDetail',
  'proxyRotation',
  'proxyShare',
  'proxyJournal',
  'notifications',
] as const;

const ROUTES_WITH_PARAMETER: ReadonlySet<string> = new Set([
  'splitTunnelEditor',
  'splitTunnelSavedScan',
  'splitTunnelModeSets',
  'splitTunnelShare',
  'proxyDetail',
  'proxyRotation',
  'proxyShare',
]);

export function routeName(route: string): string {
  const colon = route.indexOf(':');
  return colon < 0 ? route : route.slice(0, colon);
}

export function routeParam(route: string): string | null {
  const colon = route.indexOf(':');
  return colon < 0 ? null : route.slice(colon + 1);
}

/**
 * The route when it is one the settings tab can show, else null: the check a stored route passes before it is
 * restored. Nothing restores a route yet, so only its tests call it.
 * @public
 */
export function parseRoute(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  const name = routeName(value);
  if (!(SETTINGS_ROUTES as readonly string[]).includes(name)) return null;
  const param = routeParam(value);
  // A route that takes no parameter must carry no ":" at all; "hub:" is as foreign as "hub:x".
  if (ROUTES_WITH_PARAMETER.has(name) ? !param : param !== null) return null;
  return value;
}
