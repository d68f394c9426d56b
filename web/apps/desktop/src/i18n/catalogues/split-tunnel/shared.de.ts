import type { Catalogue } from '../../catalogue-table';

// The split-tunnel texts named beyond its screens (the settings pages, the store's questions), so they ship with
// the interface while the rest loads with the screens.
const de: Catalogue = {
  'settings.splitTunnel.editor.title': 'Set bearbeiten',
  'settings.splitTunnel.import.title': 'Set importieren',
  'settings.splitTunnel.kind.app': 'Programm',
  'settings.splitTunnel.local.delete': 'Set löschen',
  'settings.splitTunnel.local.delete.confirm': 'Das Set „{{p1}}“ löschen? Das kann nicht rückgängig gemacht werden.',
  'settings.splitTunnel.modeSets.title': 'Sets des Modus',
  'settings.splitTunnel.ruleCount_one': '{{count}} Regel',
  'settings.splitTunnel.ruleCount_other': '{{count}} Regeln',
  'settings.splitTunnel.scan.saved': 'Gespeicherte Scans',
  'settings.splitTunnel.share.title': 'Set teilen',
};

export default de;
