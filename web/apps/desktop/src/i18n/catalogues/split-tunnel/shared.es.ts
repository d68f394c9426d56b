import type { Catalogue } from '../../catalogue-table';

// The split-tunnel texts named beyond its screens (the settings pages, the store's questions), so they ship with
// the interface while the rest loads with the screens.
const es: Catalogue = {
  'settings.splitTunnel.editor.title': 'Editar conjunto',
  'settings.splitTunnel.import.title': 'Importar un conjunto',
  'settings.splitTunnel.kind.app': 'Programa',
  'settings.splitTunnel.local.delete': 'Eliminar conjunto',
  'settings.splitTunnel.local.delete.confirm': '¿Eliminar el conjunto «{{p1}}»? No se puede deshacer.',
  'settings.splitTunnel.modeSets.title': 'Conjuntos del modo',
  'settings.splitTunnel.ruleCount_many': '{{count}} reglas',
  'settings.splitTunnel.ruleCount_one': '{{count}} regla',
  'settings.splitTunnel.ruleCount_other': '{{count}} reglas',
  'settings.splitTunnel.scan.saved': 'Escaneos guardados',
  'settings.splitTunnel.share.title': 'Compartir conjunto',
};

export default es;
