// Requests that only ask the desktop for something: a file, the clipboard, the window's size. They change no
// state; what comes back to the screen that asked goes by its waiting reply, never through the state.
import type { Action } from '../../types';
import { done, type Result } from './common';
import type { OwnServersSlice } from './model';

/** Key and import files, copying a text, saving the setup log, and the window while a code is shown large. */
export function desktopStep(slice: OwnServersSlice, a: Action): Result | null {
  switch (a.type) {
    case 'ownServers.keyFileRequested':
      return done(slice, [{ kind: 'ownServer.pickKeyFile', reply: a.reply }]);
    case 'ownServers.importFileRequested':
      return done(slice, [{ kind: 'ownServer.openImportFile' }]);
    case 'ownServers.textCopyRequested':
      return done(slice, [{ kind: 'ownServer.copyText', text: a.text, reply: a.reply }]);
    case 'ownServers.transcriptSaveRequested':
      return done(slice, [{ kind: 'ownServer.saveDocument', fileName: a.fileName, text: a.text }]);
    case 'ownServers.largeCodeShown':
      return done(slice, [{ kind: 'ownServer.enlargeWindow' }]);
    case 'ownServers.largeCodeClosed':
      return done(slice, [{ kind: 'ownServer.restoreWindow' }]);
    default:
      return null;
  }
}
