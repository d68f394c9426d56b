import type { Catalogue } from '../../catalogue-table';

// The split-tunnel texts named beyond its screens (the settings pages, the store's questions), so they ship with
// the interface while the rest loads with the screens.
const en: Catalogue = {
  'settings.splitTunnel.editor.title': 'Edit set',
  'settings.splitTunnel.import.title': 'Import a set',
  'settings.splitTunnel.kind.app': 'Program',
  'settings.splitTunnel.local.delete': 'Delete set',
  'settings.splitTunnel.local.delete.confirm': 'Delete the set “{{p1}}”? This cannot be undone.',
  'settings.splitTunnel.modeSets.title': 'Sets of the mode',
  'settings.splitTunnel.ruleCount_one': '{{count}} rule',
  'settings.splitTunnel.ruleCount_other': '{{count}} rules',
  'settings.splitTunnel.scan.saved': 'Saved scans',
  'settings.splitTunnel.share.title': 'Share set',
};

export default en;
