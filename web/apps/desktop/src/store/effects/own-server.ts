import { GENERIC_ERROR, isUnsupported, toAppError } from '../app-error';
import type { Dispatch } from '../types';
import {
  mapDetail,
  mapDocument,
  mapGrant,
  mapGrants,
  mapCoverDns,
  mapJournal,
  mapProbe,
  mapRun,
  mapServer,
  mapTraffic,
  mapTranscript,
  planParams,
} from '../records/own-server';
import { nonEmpty } from '../records/values';
import { clearPendingCredential, peekPendingCredential, takePendingCredential, type Credential } from '../pending-credential';
import { sendReply, takeSecret } from '../secret-channel';
import type { CopyReply, FailureKind, KeyFileReply, OwnServerEffect } from '../slices/own-servers';
import type { EffectContext } from './context';
import { typedRuns, type EffectRuns } from './handlers';
import { createOwnServerLoadRuns } from './own-server-load';
import type { NonSecretOperation } from '../../services/operations';

type Report = (dispatch: Dispatch) => void;

/**
 * Calls the engine and reports the outcome unless the store went away meanwhile. A success whose answer lacks
 * the record it relies on counts as a failure, so no screen waits for a record that never comes.
 */
async function call(
  signal: AbortSignal,
  dispatch: Dispatch,
  request: () => Promise<Record<string, unknown>>,
  success: (answer: Record<string, unknown>) => Report | null,
  failure: (error: unknown) => Report,
): Promise<void> {
  let report: Report;
  try {
    const answer = await request();
    report = success(answer) ?? failure(null);
  } catch (error) {
    report = failure(error);
  }
  if (!signal.aborted) report(dispatch);
}

const actionFailure =
  (serverId: string, kind: FailureKind) =>
  (error: unknown): Report =>
  (dispatch) =>
    dispatch({ type: 'ownServers.actionFailed', serverId, kind, error: toAppError(error) });

/** The run an answer carries, or null (a failure) when it names none the wizard could follow. */
const runAnswer =
  (type: 'ownServers.deployAccepted' | 'ownServers.deploymentChanged') =>
  (answer: Record<string, unknown>): Report | null => {
    const deployment = mapRun(answer.deployment);
    return deployment ? (dispatch) => dispatch({ type, deployment }) : null;
  };

/** The members a secret-bearing request adds for the credential; the passphrase only when there is one. */
const secretMembers = (credential: Credential): Record<string, unknown> =>
  credential.passphrase
    ? { sshSecretOnce: credential.secret, sshPassphraseOnce: credential.passphrase }
    : { sshSecretOnce: credential.secret };

/** The own-server runs: every `ownServer.*` effect of the slice. */
export function createOwnServerRuns(): EffectRuns {
  let probes = 0;
  // Whether the window was maximized for a code shown large, and so must be restored when it closes; a
  // newer request makes an earlier question's answer moot.
  let maximizedForCode = false;
  let windowRequests = 0;

  return typedRuns<OwnServerEffect>({
    ...createOwnServerLoadRuns(),
    'ownServer.loadDetail': ({ serverId }, dispatch, signal, context) =>
      call(
        signal,
        dispatch,
        () => context.host.ipcCall('ownserver.get', { serverId }),
        (answer) => {
          const detail = mapDetail(answer.detail);
          return detail ? (d) => d({ type: 'ownServers.detailLoaded', detail, deployment: null }) : null;
        },
        (error) => (d) => d({ type: 'ownServers.detailFailed', serverId, error: toAppError(error) }),
      ),
    'ownServer.loadGrants': ({ serverId }, dispatch, signal, context) =>
      call(
        signal,
        dispatch,
        () => context.host.ipcCall('ownserver.grants', { serverId }),
        (answer) => (d) => d({ type: 'ownServers.grantsLoaded', serverId, grants: mapGrants(answer.grants) }),
        (error) => (d) => d({ type: 'ownServers.grantsFailed', serverId, error: toAppError(error) }),
      ),
    'ownServer.redeploy': ({ serverId, plan }, dispatch, signal, context) =>
      call(
        signal,
        dispatch,
        () => context.host.ipcCall('ownserver.redeploy', { serverId, ...planParams(plan) }),
        runAnswer('ownServers.deployAccepted'),
        (error) => (d) => d({ type: 'ownServers.deployRejected', error: toAppError(error) }),
      ),
    'ownServer.updateInstaller': ({ serverId }, dispatch, signal, context) =>
      call(
        signal,
        dispatch,
        () => context.host.ipcCall('ownserver.installerUpdate', { serverId }),
        (answer) => {
          const traffic = mapTraffic(answer.traffic);
          return traffic ? (d) => d({ type: 'ownServers.installerUpdated', traffic }) : null;
        },
        (error) => (d) => d({ type: 'ownServers.installerUpdateFailed', serverId, error: toAppError(error) }),
      ),
    'ownServer.cancel': ({ serverId }, dispatch, signal, context) =>
      call(
        signal,
        dispatch,
        () => context.host.ipcCall('ownserver.cancel', { serverId }),
        runAnswer('ownServers.deploymentChanged'),
        actionFailure(serverId, 'run'),
      ),
    'ownServer.erase': ({ serverId, keepPackages }, dispatch, signal, context) =>
      call(
        signal,
        dispatch,
        () => context.host.ownServerErase(keepPackages ? { serverId, keepPackages: true } : { serverId }),
        runAnswer('ownServers.deploymentChanged'),
        actionFailure(serverId, 'erase'),
      ),
    'ownServer.forget': ({ serverId }, dispatch, signal, context) =>
      call(
        signal,
        dispatch,
        () => context.host.ipcCall('ownserver.forget', { serverId }),
        () => (d) => d({ type: 'ownServers.forgotten', serverId }),
        actionFailure(serverId, 'forget'),
      ),
    'ownServer.rename': ({ serverId, name }, dispatch, signal, context) =>
      call(
        signal,
        dispatch,
        () => context.host.ipcCall('ownserver.rename', { serverId, name }),
        (answer) => {
          const server = mapServer(answer.server);
          return server ? (d) => d({ type: 'ownServers.renamed', server }) : null;
        },
        actionFailure(serverId, 'rename'),
      ),
    'ownServer.issueGrant': ({ serverId, name, variantId }, dispatch, signal, context) =>
      call(
        signal,
        dispatch,
        () => context.host.ownServerGrantIssue(variantId ? { serverId, name, variantId } : { serverId, name }),
        (answer) => {
          const grant = mapGrant(answer.grant);
          return grant ? (d) => d({ type: 'ownServers.grantIssued', serverId, grant }) : null;
        },
        actionFailure(serverId, 'grants'),
      ),
    'ownServer.revokeGrant': ({ serverId, grantId }, dispatch, signal, context) =>
      call(
        signal,
        dispatch,
        () => context.host.ownServerGrantRevoke({ serverId, grantId }),
        (answer) => (d) => d({ type: 'ownServers.grantRevoked', serverId, grantId, grants: mapGrants(answer.grants) }),
        actionFailure(serverId, 'grants'),
      ),
    'ownServer.renameGrant': ({ serverId, grantId, name }, dispatch, signal, context) =>
      call(
        signal,
        dispatch,
        () => context.host.ipcCall('ownserver.grantRename', { serverId, grantId, name }),
        (answer) => {
          const grant = mapGrant(answer.grant);
          return grant ? (d) => d({ type: 'ownServers.grantRenamed', serverId, grant }) : null;
        },
        actionFailure(serverId, 'grants'),
      ),
    'ownServer.produceDocument': ({ serverId, grantId }, dispatch, signal, context) =>
      call(
        signal,
        dispatch,
        () => context.host.ipcCall('ownserver.grantDocument', { serverId, grantId }),
        (answer) => {
          const document = mapDocument(answer.document);
          return document ? (d) => d({ type: 'ownServers.documentProduced', document }) : null;
        },
        actionFailure(serverId, 'grants'),
      ),
    'ownServer.forgetAccess': ({ serverId }, dispatch, signal, context) =>
      call(
        signal,
        dispatch,
        () => context.host.ipcCall('ownserver.credentialForget', { serverId }),
        (answer) => {
          const server = mapServer(answer.server);
          return server ? (d) => d({ type: 'ownServers.accessChanged', server }) : null;
        },
        actionFailure(serverId, 'access'),
      ),
    'ownServer.acceptHostKey': ({ serverId, fingerprint, accepted }, dispatch, signal, context) =>
      call(
        signal,
        dispatch,
        () => context.host.ipcCall('ownserver.acceptHostKey', { serverId, fingerprint, accepted }),
        runAnswer('ownServers.deploymentChanged'),
        accepted ? (error) => (d) => d({ type: 'ownServers.deployRejected', error: toAppError(error) }) : actionFailure(serverId, 'run'),
      ),
    'ownServer.import': ({ document, name }, dispatch, signal, context) =>
      call(
        signal,
        dispatch,
        () => context.host.ipcCall('ownserver.import', name ? { document, name } : { document }),
        (answer) => {
          const server = mapServer(answer.server);
          return server ? (d) => d({ type: 'ownServers.imported', server }) : null;
        },
        (error) => (d) => d({ type: 'ownServers.importFailed', error: toAppError(error) }),
      ),
    'ownServer.loadJournal': (_effect, dispatch, signal, context) => journal('ownserver.journal.list', dispatch, signal, context),
    'ownServer.clearJournal': (_effect, dispatch, signal, context) => journal('ownserver.journal.clear', dispatch, signal, context),
    'ownServer.traffic': ({ serverId, requestId, refresh }, dispatch, signal, context) =>
      call(
        signal,
        dispatch,
        () => context.host.ownServerTraffic(refresh ? { serverId, refresh: true } : { serverId }),
        (answer) => {
          const traffic = mapTraffic(answer.traffic);
          return traffic ? (d) => d({ type: 'ownServers.trafficLoaded', traffic, requestId }) : null;
        },
        (error) => (d) => d({ type: 'ownServers.trafficFailed', serverId, requestId, error: toAppError(error) }),
      ),
    'ownServer.transcript': (_effect, dispatch, signal, context) =>
      call(
        signal,
        dispatch,
        () => context.host.ipcCall('ownserver.transcript', null),
        (answer) => (d) => d({ type: 'ownServers.transcriptLoaded', transcript: mapTranscript(answer.transcript) }),
        (error) => (d) => d({ type: 'ownServers.transcriptFailed', error: toAppError(error) }),
      ),
    async 'ownServer.copyDocument'({ text }, dispatch, _signal, context) {
      // A connection document is a credential: it goes only to the clipboard that forgets it.
      try {
        await context.host.clipboardEphemeral(text);
      } catch (error) {
        dispatch({ type: 'shell.effectFailed', error: toAppError(error, false) });
      }
    },
    async 'ownServer.saveDocument'({ fileName, text }, dispatch, _signal, context) {
      try {
        await context.host.saveFile(fileName, text);
      } catch (error) {
        dispatch({ type: 'shell.effectFailed', error: toAppError(error, false) });
      }
    },
    async 'ownServer.copyText'({ text, reply }, _dispatch, _signal, context) {
      let outcome: CopyReply = null;
      try {
        await context.host.clipboardEphemeral(text);
      } catch (error) {
        outcome = toAppError(error, false);
      }
      sendReply(reply, outcome);
    },
    async 'ownServer.probe'({ address, sshPort, sshUser, hostKeyFingerprint }, dispatch, signal, context) {
      // The credential stays pending: the deployment that follows takes it, so it is typed once.
      const credential = peekPendingCredential();
      // Only the newest probe answers, and only while the wizard still shows it running: an edit drops it.
      const probe = ++probes;
      const current = () => !signal.aborted && probe === probes && context.getState().ownServers.wizard.probe?.running === true;
      if (!credential) {
        dispatch({ type: 'ownServers.probeFailed', error: GENERIC_ERROR });
        return;
      }
      const request: Record<string, unknown> = { address, sshPort, sshUser, ...secretMembers(credential) };
      if (hostKeyFingerprint !== null) request.hostKeyFingerprint = hostKeyFingerprint;
      try {
        const answer = await context.host.ownServerProbe(request);
        if (!current()) return;
        const result = mapProbe(answer.probe);
        if (result.signedIn.status === 'failed') clearPendingCredential();
        dispatch({ type: 'ownServers.probed', result });
      } catch (error) {
        if (!current()) return;
        if (isUnsupported(error)) dispatch({ type: 'ownServers.probeUnavailable' });
        else dispatch({ type: 'ownServers.probeFailed', error: toAppError(error) });
      }
    },
    async 'ownServer.deploy'({ plan }, dispatch, signal, context) {
      const credential = takePendingCredential();
      if (!credential) {
        dispatch({ type: 'ownServers.deployRejected', error: GENERIC_ERROR });
        return;
      }
      const request = { ...planParams(plan), sshPort: plan.sshPort ?? 0, name: plan.name ?? '', ...secretMembers(credential) };
      try {
        const answer = await context.host.ownServerDeploy(request);
        if (signal.aborted) return;
        const run = mapRun(answer.deployment);
        if (run && run.runState === 'awaiting_host_key' && run.question) {
          dispatch({ type: 'ownServers.hostKeyQuestioned', serverId: run.serverId, ...run.question });
        } else {
          dispatch({ type: 'ownServers.deployAccepted', deployment: run });
        }
      } catch (error) {
        if (!signal.aborted) dispatch({ type: 'ownServers.deployRejected', error: toAppError(error) });
      }
    },
    async 'ownServer.coverDns'({ address, domain }, dispatch, signal, context) {
      try {
        const answer = await context.host.ipcCall('ownserver.coverDns', { address, domain });
        if (!signal.aborted) dispatch({ type: 'ownServers.coverDnsAnswered', ...mapCoverDns(answer.coverDns) });
      } catch (error) {
        if (signal.aborted) return;
        if (isUnsupported(error)) dispatch({ type: 'ownServers.coverDnsUnavailable' });
        else dispatch({ type: 'ownServers.coverDnsFailed', error: toAppError(error) });
      }
    },
    'ownServer.saveAccess'({ serverId, credential: ticket }, dispatch, signal, context) {
      const credential = takeSecret(ticket);
      if (!credential) {
        dispatch({ type: 'ownServers.actionFailed', serverId, kind: 'access', error: GENERIC_ERROR });
        return;
      }
      return call(
        signal,
        dispatch,
        () => context.host.ownServerCredentialSave({ serverId, ...secretMembers(credential) }),
        (answer) => {
          const server = mapServer(answer.server);
          return server ? (d) => d({ type: 'ownServers.accessChanged', server }) : null;
        },
        actionFailure(serverId, 'access'),
      );
    },
    async 'ownServer.pickKeyFile'({ reply }, _dispatch, _signal, context) {
      let outcome: KeyFileReply;
      try {
        const choice = await context.host.openKeyFile();
        outcome = choice.chosen ? { kind: 'chosen', text: choice.text, fileName: choice.fileName } : { kind: 'cancelled' };
      } catch (error) {
        outcome = { kind: 'failed', error: toAppError(error, false) };
      }
      sendReply(reply, outcome);
    },
    async 'ownServer.openImportFile'(_effect, dispatch, signal, context) {
      try {
        const choice = await context.host.openTextFile();
        if (signal.aborted || !choice.chosen) return;
        dispatch({ type: 'ownServers.importOpened' });
        dispatch({ type: 'ownServers.importDocumentChanged', document: choice.text });
      } catch (error) {
        if (signal.aborted) return;
        dispatch({ type: 'ownServers.importOpened' });
        dispatch({ type: 'ownServers.importFailed', error: toAppError(error, false) });
      }
    },
    async 'ownServer.enlargeWindow'(_effect, _dispatch, _signal, context) {
      const request = ++windowRequests;
      try {
        const maximized = await context.host.windowIsMaximized();
        if (request !== windowRequests || maximized) return;
        maximizedForCode = true;
        await context.host.windowToggleMaximize();
      } catch {
        // The window keeps its size: the code is still shown large inside it.
      }
    },
    async 'ownServer.restoreWindow'(_effect, _dispatch, _signal, context) {
      windowRequests += 1;
      if (!maximizedForCode) return;
      maximizedForCode = false;
      await context.host.windowToggleMaximize().catch(() => {});
    },
  });
}

async function journal(op: NonSecretOperation, dispatch: Dispatch, signal: AbortSignal, context: EffectContext): Promise<void> {
  try {
    const answer = await context.host.ipcCall(op, null);
    if (signal.aborted) return;
    dispatch({
      type: 'ownServers.journalLoaded',
      entries: mapJournal(answer.journal),
      transcriptServerId: nonEmpty(answer.transcriptServerId),
    });
  } catch (error) {
    if (signal.aborted) return;
    if (isUnsupported(error)) dispatch({ type: 'ownServers.journalUnavailable' });
    else dispatch({ type: 'ownServers.journalFailed', error: toAppError(error) });
  }
}
