// The import form, the journal of runs and the setup log.
import { NO_EFFECTS, type Action } from '../../types';
import { CLOSE_CONFIRMATION, confirm, done, replaceServer, reportFailure, same, type Result } from './common';
import type { OwnServersSlice } from './model';

/** Import, journal and setup log. */
export function journalStep(slice: OwnServersSlice, a: Action): Result | null {
  switch (a.type) {
    case 'ownServers.importOpened':
      return done({ ...slice, import: { document: '', name: '', busy: false, failure: null } });
    case 'ownServers.importClosed':
      return slice.import ? done({ ...slice, import: null }) : same(slice);
    case 'ownServers.importDocumentChanged':
      return slice.import ? done({ ...slice, import: { ...slice.import, document: a.document, failure: null } }) : same(slice);
    case 'ownServers.importNameChanged':
      return slice.import ? done({ ...slice, import: { ...slice.import, name: a.name } }) : same(slice);
    case 'ownServers.importSubmitted': {
      const form = slice.import;
      if (!form || form.busy || form.document.trim() === '') return same(slice);
      const name = form.name.trim() === '' ? null : form.name.trim();
      return done({ ...slice, import: { ...form, busy: true, failure: null } }, [
        { kind: 'ownServer.import', document: form.document, name },
      ]);
    }
    case 'ownServers.imported':
      return done({ ...replaceServer(slice, a.server, true), import: null, phase: { kind: 'content' } });
    case 'ownServers.importFailed':
      return slice.import ? done({ ...slice, import: { ...slice.import, busy: false, failure: a.error } }) : same(slice);
    case 'ownServers.journalRequested':
      if (!slice.supported || !slice.journalSupported) return same(slice);
      return done({ ...slice, journalLoading: true, journalError: null }, [{ kind: 'ownServer.loadJournal' }]);
    case 'ownServers.journalLoaded':
      return done({ ...slice, journal: a.entries, journalLoading: false, journalError: null, transcriptServerId: a.transcriptServerId });
    case 'ownServers.journalFailed':
      return done({ ...slice, journalLoading: false, journalError: a.error });
    case 'ownServers.journalUnavailable':
      return done({ ...slice, journalSupported: false, journal: [], journalLoading: false, transcript: null, transcriptServerId: null });
    case 'ownServers.journalClearRequested':
      if (slice.journal.length === 0) return same(slice);
      return done(
        slice,
        NO_EFFECTS,
        confirm('serverDeploy.journal.clearConfirmTitle', 'serverDeploy.journal.clearConfirmMessage', 'serverDeploy.journal.clear', true, {
          type: 'ownServers.journalClearConfirmed',
        }),
      );
    case 'ownServers.journalClearConfirmed':
      return done({ ...slice, journalLoading: true }, [{ kind: 'ownServer.clearJournal' }], CLOSE_CONFIRMATION);
    case 'ownServers.transcriptRequested':
      if (slice.transcriptServerId === null || slice.transcriptLoading) return same(slice);
      return done({ ...slice, transcriptLoading: true, transcriptFailure: null }, [{ kind: 'ownServer.transcript' }]);
    case 'ownServers.transcriptLoaded':
      return done({ ...slice, transcript: a.transcript, transcriptLoading: false });
    case 'ownServers.transcriptFailed':
      return reportFailure(
        { ...slice, transcriptLoading: false },
        (s) => ({ ...s, transcriptFailure: a.error }),
        'ownServers.journal.transcriptFailed',
        a.error,
        'warning',
        null,
      );
    case 'ownServers.transcriptFailureDismissed':
      return slice.transcriptFailure ? done({ ...slice, transcriptFailure: null }) : same(slice);
    case 'ownServers.transcriptDismissed':
      return slice.transcript ? done({ ...slice, transcript: null }) : same(slice);
    default:
      return null;
  }
}
