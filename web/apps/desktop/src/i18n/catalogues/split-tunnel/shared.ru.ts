import type { Catalogue } from '../../catalogue-table';

// The split-tunnel texts named beyond its screens (the settings pages, the store's questions), so they ship with
// the interface while the rest loads with the screens.
const ru: Catalogue = {
  'settings.splitTunnel.editor.title': 'Изменение набора',
  'settings.splitTunnel.import.title': 'Импорт набора',
  'settings.splitTunnel.kind.app': 'Программа',
  'settings.splitTunnel.local.delete': 'Удалить набор',
  'settings.splitTunnel.local.delete.confirm': 'Удалить набор «{{p1}}»? Это действие нельзя отменить.',
  'settings.splitTunnel.modeSets.title': 'Наборы режима',
  'settings.splitTunnel.ruleCount_few': '{{count}} правила',
  'settings.splitTunnel.ruleCount_many': '{{count}} правил',
  'settings.splitTunnel.ruleCount_one': '{{count}} правило',
  'settings.splitTunnel.ruleCount_other': '{{count}} правила',
  'settings.splitTunnel.scan.saved': 'Сохранённые сканирования',
  'settings.splitTunnel.share.title': 'Поделиться набором',
};

export default ru;
