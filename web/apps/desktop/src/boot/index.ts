// The boot module as the entry script loads it: the sequence and the window watcher.
export { boot } from './boot';
export { watchWindow } from './watch-window';
