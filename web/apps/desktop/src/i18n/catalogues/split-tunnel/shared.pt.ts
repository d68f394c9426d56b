import type { Catalogue } from '../../catalogue-table';

// The split-tunnel texts named beyond its screens (the settings pages, the store's questions), so they ship with
// the interface while the rest loads with the screens.
const pt: Catalogue = {
  'settings.splitTunnel.editor.title': 'Editar conjunto',
  'settings.splitTunnel.import.title': 'Importar um conjunto',
  'settings.splitTunnel.kind.app': 'Programa',
  'settings.splitTunnel.local.delete': 'Excluir conjunto',
  'settings.splitTunnel.local.delete.confirm': 'Excluir o conjunto “{{p1}}”? Isso não pode ser desfeito.',
  'settings.splitTunnel.modeSets.title': 'Conjuntos do modo',
  'settings.splitTunnel.ruleCount_many': '{{count}} de regras',
  'settings.splitTunnel.ruleCount_one': '{{count}} regra',
  'settings.splitTunnel.ruleCount_other': '{{count}} regras',
  'settings.splitTunnel.scan.saved': 'Varreduras salvas',
  'settings.splitTunnel.share.title': 'Compartilhar conjunto',
};

export default pt;
