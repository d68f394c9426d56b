// The run being followed: a deployment's start, its host-key question, cancelling, and each change the engine reports.
import { GENERIC_ERROR, type AppError } from '../../app-error';
import { isFinished, protocolPlan, type OwnServerRun } from '../../records/own-server';
import type { Action, Effect } from '../../types';
import { clearFailure, done, patchWizard, rejectDeployment, reportFailure, same, withoutBusy, type Result } from './common';
import { newerRun, runOf, wizardOpen } from './derived';
import type { OwnServersSlice } from './model';

function followRun(slice: OwnServersSlice, run: OwnServerRun): Result {
  const previous = slice.deployment;
  const finished = isFinished(run);
  const effects: Effect[] = [];
  let wizard = slice.wizard;
  if (wizard.step === 'deploying' && wizard.serverId === run.serverId && finished) {
    const failedReinstallRemoval = run.operation === 'erase' && slice.reinstallServerId === run.serverId && run.runState !== 'done';
    if (run.operation === 'deploy' || failedReinstallRemoval)
      wizard = { ...wizard, step: 'outcome', busy: false, failure: null, hostKey: null };
  }
  let next: OwnServersSlice = { ...slice, wizard, deployment: run };
  const finishedRemoval = run.operation === 'erase' && finished;
  if (finishedRemoval) next = { ...next, busy: withoutBusy(next.busy, run.serverId) };
  if (finishedRemoval && next.reinstallServerId === run.serverId) {
    next = { ...next, reinstallServerId: null };
    if (run.runState === 'done' && next.wizard.step !== 'closed' && next.wizard.redeployServerId === run.serverId) {
      next = {
        ...next,
        grants: [],
        document: null,
        openGrantId: null,
        issuedGrantId: null,
        deployment: null,
        wizard: { ...next.wizard, step: 'deploying', busy: true, serverId: run.serverId },
      };
      effects.push({ kind: 'ownServer.redeploy', serverId: run.serverId, plan: protocolPlan(next.wizard) });
    }
  }
  const wasFinished =
    previous !== null && previous.serverId === run.serverId && previous.operation === run.operation && isFinished(previous);
  if (finished && !wasFinished) {
    effects.push({ kind: 'ownServer.load' });
    if (next.journalSupported) effects.push({ kind: 'ownServer.loadJournal' });
  }
  return done(next, effects);
}

/** The wizard (when open) shows the failure; else it is reported like any other. */
function deployRejected(slice: OwnServersSlice, error: AppError): Result {
  if (wizardOpen(slice)) return done(rejectDeployment(slice, error));
  return reportFailure(slice, (s) => ({ ...s, actionFailure: { serverId: null, kind: 'run', error } }), 'ownServers.deployFailed', error);
}

/** The followed run and the wizard's deployment. */
export function runStep(slice: OwnServersSlice, a: Action): Result | null {
  switch (a.type) {
    case 'ownServers.deploymentChanged': {
      const run = a.deployment;
      const current = slice.deployment;
      if (!run) return same(slice);
      if (current && current.serverId === run.serverId && current.operation === run.operation && current.revision === run.revision)
        return same(slice);
      if (newerRun(current, run) !== run) return same(slice);
      return followRun(slice, run);
    }
    case 'ownServers.deployRequested':
      return done(
        {
          ...patchWizard(slice, { step: 'deploying', busy: true, failure: null, hostKey: null, serverId: null }),
          deployment: null,
        },
        [{ kind: 'ownServer.deploy', plan: a.target }],
      );
    case 'ownServers.deployAccepted': {
      const run = a.deployment;
      // An answer that names no run the wizard can follow would leave it connecting for ever: it fails.
      if (!run) return deployRejected(slice, GENERIC_ERROR);
      let next = slice;
      if (wizardOpen(slice)) next = patchWizard(slice, { step: 'deploying', busy: false, serverId: run.serverId });
      return newerRun(next.deployment, run) === run ? followRun(next, run) : done(next);
    }
    case 'ownServers.deployRejected':
      if (wizardOpen(slice)) return done(rejectDeployment(slice, a.error));
      return reportFailure(
        slice,
        (s) => ({ ...s, actionFailure: { serverId: null, kind: 'run', error: a.error } }),
        'ownServers.deployFailed',
        a.error,
      );
    case 'ownServers.hostKeyQuestioned':
      if (!wizardOpen(slice) || a.serverId === null) return same(slice);
      return done(
        patchWizard(slice, {
          step: 'confirmHostKey',
          busy: false,
          failure: null,
          hostKey: { serverId: a.serverId, fingerprint: a.fingerprint ?? '', algorithm: a.algorithm },
          serverId: a.serverId,
        }),
      );
    case 'ownServers.hostKeyAccepted':
    case 'ownServers.hostKeyRejected': {
      const hostKey = slice.wizard.hostKey;
      if (slice.wizard.step !== 'confirmHostKey' || !hostKey) return same(slice);
      const accepted = a.type === 'ownServers.hostKeyAccepted';
      const next = patchWizard(
        slice,
        accepted ? { step: 'deploying', busy: true, hostKey: null } : { step: 'access', busy: false, hostKey: null },
      );
      return done(next, [{ kind: 'ownServer.acceptHostKey', serverId: hostKey.serverId, fingerprint: hostKey.fingerprint, accepted }]);
    }
    case 'ownServers.cancelRequested': {
      const run = runOf(slice, a.serverId);
      if (!run || run.runState !== 'running') return same(slice);
      return done(clearFailure(slice, a.serverId), [{ kind: 'ownServer.cancel', serverId: a.serverId }]);
    }
    default:
      return null;
  }
}
