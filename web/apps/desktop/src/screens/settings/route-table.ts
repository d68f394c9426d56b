export interface RouteLook {
  readonly title: string;
  readonly detail?: string;
  readonly icon: string;
}

export const ROUTE_LOOKS: Readonly<Record<string, RouteLook>> = {
  hub: { title: 'settings.title', detail: 'settings.hero.detailWindows', icon: 'gearshape' },
  account: { title: 'account.title', icon: 'person.crop.circle' },
  accountDelete: { title: 'account.deleteTitle', icon: 'trash' },
  devices: { title: 'devices.title', detail: 'settings.devices.detail', icon: 'laptopcomputer.and.iphone' },
  diagnostics: { title: 'diagnostics.title', detail: 'settings.diagnostics.detail', icon: 'stethoscope' },
  personalization: { title: 'settings.personalization.section', detail: 'settings.personalization.detail', icon: 'paintpalette.fill' },
  privacy: { title: 'connectionMode.title', detail: 'connectionMode.detail', icon: 'hand.raised.fill' },
  splitTunnel: { title: 'settings.splitTunnel.title', detail: 'settings.splitTunnel.detail', icon: 'arrow.triangle.branch' },
  splitTunnelEditor: { title: 'settings.splitTunnel.editor.title', icon: 'list.bullet' },
  splitTunnelSavedScan: { title: 'settings.splitTunnel.scan.saved', icon: 'binoculars' },
  splitTunnelModeSets: { title: 'settings.splitTunnel.modeSets.title', icon: 'square.stack' },
  splitTunnelShare: { title: 'settings.splitTunnel.share.title', icon: 'square.and.arrow.up' },
  splitTunnelImport: { title: 'settings.splitTunnel.import.title', icon: 'square.and.arrow.down' },
  serverDeploy: { title: 'serverDeploy.settings.title', detail: 'serverDeploy.settings.detail', icon: 'server.rack' },
  serverDeployTranscript: { title: 'serverDeploy.transcript.title', icon: 'doc.text' },
  serverDeployClients: { title: 'serverDeploy.share.title', icon: 'person.2' },
  serverDeployImport: { title: 'serverDeploy.import.title', icon: 'square.and.arrow.down' },
  serverDeployWizard: { title: 'serverDeploy.access.title', icon: 'wand.and.stars' },
  serverDeployJournal: { title: 'serverDeploy.journal.title', icon: 'clock.arrow.circlepath' },
  serverDeployErase: { title: 'serverDeploy.erase.title', icon: 'trash' },
  journal: { title: 'journal.title', icon: 'doc.text.magnifyingglass' },
  proxy: { title: 'proxy.title', icon: 'network' },
  proxyImport: { title: 'proxy.import.title', icon: 'square.and.arrow.down' },
  proxyDetail: { title: 'proxy.detail.title', icon: 'network' },
  proxyRotation: { title: 'proxy.rotation.title', icon: 'arrow.triangle.2.circlepath' },
  proxyShare: { title: 'handoff.title', icon: 'square.and.arrow.up' },
  proxyJournal: { title: 'proxy.journal.title', icon: 'doc.text.magnifyingglass' },
  notifications: { title: 'notifications.title', detail: 'notifications.settingsRowDetail', icon: 'bell.badge' },
};

/** A route's title and detail keys, falling back when a key has no text. */
export function routeTexts(name: string, has: (key: string) => boolean): { title: string; detail: string | null; icon: string } {
  const look = ROUTE_LOOKS[name] ?? { title: 'settings.title', icon: 'gearshape' };
  return {
    title: has(look.title) ? look.title : 'settings.title',
    detail: look.detail && has(look.detail) ? look.detail : null,
    icon: look.icon,
  };
}
