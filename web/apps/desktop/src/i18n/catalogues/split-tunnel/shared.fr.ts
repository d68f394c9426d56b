import type { Catalogue } from '../../catalogue-table';

// The split-tunnel texts named beyond its screens (the settings pages, the store's questions), so they ship with
// the interface while the rest loads with the screens.
const fr: Catalogue = {
  'settings.splitTunnel.editor.title': 'Modifier l’ensemble',
  'settings.splitTunnel.import.title': 'Importer un ensemble',
  'settings.splitTunnel.kind.app': 'Programme',
  'settings.splitTunnel.local.delete': 'Supprimer l’ensemble',
  'settings.splitTunnel.local.delete.confirm': 'Supprimer l’ensemble « {{p1}} » ? Cette action est irréversible.',
  'settings.splitTunnel.modeSets.title': 'Ensembles du mode',
  'settings.splitTunnel.ruleCount_many': '{{count}} de règles',
  'settings.splitTunnel.ruleCount_one': '{{count}} règle',
  'settings.splitTunnel.ruleCount_other': '{{count}} règles',
  'settings.splitTunnel.scan.saved': 'Analyses enregistrées',
  'settings.splitTunnel.share.title': 'Partager l’ensemble',
};

export default fr;
