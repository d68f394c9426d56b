// Effects that run without the user waiting on them: an unexpected failure is journalled, not shown.
const BACKGROUND_KINDS: ReadonlySet<string> = new Set([
  'persist.saveSettings', 'persist.saveShellLayout', 'persist.saveSelection', 'persist.saveSupportLayout',
  'authFlow.saveGuestChoice', 'api.bootstrap', 'api.loadCatalog', 'api.loadPreferences', 'api.loadAccount',
  'api.loadDevices', 'auth.restoreSession', 'auth.cancelSignIn', 'ipc.requestStatus', 'ipc.requestCapabilities',
  'ipc.requestKillSwitch', 'ipc.reconnect', 'logs.read', 'notifications.load', 'notifications.refresh',
  'notifications.markRead', 'notifications.notify', 'signInCodes.list', 'splitTunnel.load', 'splitTunnel.revalidate',
  'splitTunnel.awaitMode', 'splitTunnel.scanPoll', 'splitTunnel.savedScans', 'splitTunnel.review',
  'splitTunnel.validate', 'ownServer.load', 'ownServer.loadDetail', 'ownServer.loadGrants', 'ownServer.loadJournal',
  'ownServer.traffic', 'ownServer.transcript', 'proxy.load', 'proxy.loadDetail', 'proxy.loadHistory',
  'proxy.loadJournal', 'support.activate', 'support.deactivate', 'support.markRead', 'support.typing',
  'support.fetchAttachment', 'tray.update', 'tray.notifyConnectionLost', 'tray.notifyUpdateReady',
  'journal.connectRefused', 'journal.failed',
]);

export function isBackgroundKind(kind: string): boolean {
  return BACKGROUND_KINDS.has(kind);
}
