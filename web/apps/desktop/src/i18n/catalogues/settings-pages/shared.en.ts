import type { Catalogue } from '../../catalogue-table';

// The settings pages' texts named beyond those pages (the store's, the own-server settings'), so they ship with
// the language while the rest loads with the pages.
const texts: Catalogue = {
  'connectionMode.stopFirst': 'Disconnect first to change the mode.',
  'connectionMode.invalidPort': 'Enter a port from 1 to 65535.',
  'connectionMode.protectionConflict': 'Turn off the kill switch and split tunnelling before using a proxy mode.',
  'logs.copy': 'Copy',
  'logs.save': 'Save to a file',
  'logs.clear': 'Clear',
  'notifications.stale.message': 'Could not refresh: this is what was last received.',
};

export default texts;
