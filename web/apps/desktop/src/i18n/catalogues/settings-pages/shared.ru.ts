import type { Catalogue } from '../../catalogue-table';

// The settings pages' texts named beyond those pages (the store's, the own-server settings'), so they ship with
// the language while the rest loads with the pages.
const texts: Catalogue = {
  'connectionMode.stopFirst': 'Чтобы сменить режим, сначала отключитесь.',
  'connectionMode.invalidPort': 'Введите порт от 1 до 65535.',
  'connectionMode.protectionConflict': 'Перед режимом прокси отключите аварийный выключатель и раздельное туннелирование.',
  'logs.copy': 'Скопировать',
  'logs.save': 'Сохранить в файл',
  'logs.clear': 'Очистить',
  'notifications.stale.message': 'Не удалось обновить: показано последнее полученное.',
};

export default texts;
