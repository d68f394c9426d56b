// The boot module as the entry script loads it: the sequence, the window watcher and the mappings it uses.
export { boot, type BootOptions } from './boot';
export { watchWindow } from './watch-window';
export { settingsActions, deepLinkActions, powerAction, systemAppearanceActions, restoreRoute } from './mappings';
