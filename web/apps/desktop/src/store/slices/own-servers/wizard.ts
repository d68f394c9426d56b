// The deployment wizard's steps and fields, its probe of the server and the cover domain's DNS check.
import { familyDefaults, type ProbeCheck } from '../../records/own-server';
import type { Action, Effect } from '../../types';
import { done, patchWizard, same, select, type Result } from './common';
import { failurePlace, hostKeyQuestion, runBusy, wizardOpen } from './derived';
import { closedWizard, type OwnServersSlice, type ProbeState, type Wizard } from './model';

/** The probe of what the access step holds; the credential joins it in the effect, from the pending store. */
const probeOf = (wizard: Wizard): Effect => ({
  kind: 'ownServer.probe',
  address: wizard.address.trim(),
  sshPort: wizard.sshPort.trim() === '' ? 0 : Number(wizard.sshPort.trim()),
  sshUser: wizard.sshUser.trim(),
  hostKeyFingerprint: wizard.hostKeyTrusted === '' ? null : wizard.hostKeyTrusted,
});

function newProbe(): ProbeState {
  const skipped: ProbeCheck = { status: 'skipped', elapsedMs: 0 };
  return {
    running: true,
    resolved: skipped,
    portOpen: skipped,
    signedIn: skipped,
    code: null,
    fingerprint: '',
    algorithm: '',
    platform: null,
    installation: null,
    failure: null,
  };
}

/** Opening, closing and moving the wizard, and its fields. */
export function wizardStep(slice: OwnServersSlice, a: Action): Result | null {
  switch (a.type) {
    case 'ownServers.wizardOpened':
      if (!slice.supported || runBusy(slice) || wizardOpen(slice)) return same(slice);
      return done({ ...slice, wizard: { ...closedWizard, step: 'access' }, import: null, transcriptFailure: null });
    case 'ownServers.wizardClosed': {
      if (!wizardOpen(slice)) return same(slice);
      const reinstalled = slice.wizard.redeployServerId;
      let next: OwnServersSlice = { ...slice, wizard: closedWizard, transcriptFailure: null };
      if (failurePlace(slice) === 'wizard') next = { ...next, actionFailure: null };
      return reinstalled !== null && reinstalled === slice.selectedId ? select(next, reinstalled) : done(next);
    }
    case 'ownServers.wizardStepChanged': {
      const wizard = slice.wizard;
      const allowed = a.step === 'choosePlan' || (a.step === 'access' && wizard.redeployServerId === null);
      if (!wizardOpen(slice) || wizard.busy || !allowed || !['access', 'choosePlan', 'outcome'].includes(wizard.step)) return same(slice);
      return done(patchWizard(slice, { step: a.step, failure: null }));
    }
    case 'ownServers.addressChanged':
    case 'ownServers.sshPortChanged': {
      const field = a.type === 'ownServers.addressChanged' ? 'address' : 'sshPort';
      if (!wizardOpen(slice) || slice.wizard[field] === a.value) return same(slice);
      return done(patchWizard(slice, { probe: null, hostKeyDeclined: false, hostKeyTrusted: '', [field]: a.value }));
    }
    case 'ownServers.sshUserChanged':
      if (!wizardOpen(slice) || slice.wizard.sshUser === a.sshUser) return same(slice);
      return done(patchWizard(slice, { probe: null, hostKeyDeclined: false, sshUser: a.sshUser }));
    case 'ownServers.nameChanged':
      return wizardOpen(slice) ? done(patchWizard(slice, { name: a.name })) : same(slice);
    case 'ownServers.protocolChanged': {
      if (!wizardOpen(slice) || slice.wizard.protocolId === a.protocolId) return same(slice);
      const defaults = familyDefaults(a.protocolId);
      const tuning = { ...slice.wizard.tuning, listenPort: String(defaults.listenPort), mtu: String(defaults.mtu) };
      const automatic = a.protocolId.trim() === '' ? { transportId: '', coverKind: 'automatic', coverSite: '' } : {};
      return done(patchWizard(slice, { protocolId: a.protocolId, tuning, ...automatic }));
    }
    case 'ownServers.tuningChanged':
      return wizardOpen(slice) ? done(patchWizard(slice, { tuning: { ...slice.wizard.tuning, ...a.tuning } })) : same(slice);
    case 'ownServers.transportChanged':
      return wizardOpen(slice) ? done(patchWizard(slice, { transportId: a.transportId })) : same(slice);
    case 'ownServers.coverSiteChanged':
      return wizardOpen(slice) ? done(patchWizard(slice, { coverSite: a.coverSite })) : same(slice);
    case 'ownServers.coverLegendChanged':
      return wizardOpen(slice) ? done(patchWizard(slice, { coverLegend: a.coverLegend })) : same(slice);
    case 'ownServers.fingerprintChanged':
      return wizardOpen(slice) ? done(patchWizard(slice, { fingerprint: a.fingerprint })) : same(slice);
    case 'ownServers.coverKindChanged':
      if (!wizardOpen(slice)) return same(slice);
      return done(patchWizard(slice, { coverKind: a.coverKind, coverDns: a.coverKind === 'own' ? slice.wizard.coverDns : null }));
    case 'ownServers.coverDomainChanged':
      return wizardOpen(slice) ? done(patchWizard(slice, { coverDomain: a.coverDomain, coverDns: null })) : same(slice);
    case 'ownServers.coverDnsRequested':
      if (!wizardOpen(slice)) return same(slice);
      return done(patchWizard(slice, { coverDns: { running: true, verdict: '', expected: [], found: [], extra: [], failure: null } }), [
        { kind: 'ownServer.coverDns', address: slice.wizard.address.trim(), domain: slice.wizard.coverDomain.trim() },
      ]);
    case 'ownServers.coverDnsAnswered':
      if (!wizardOpen(slice)) return same(slice);
      return done(
        patchWizard(slice, {
          coverDns: { running: false, verdict: a.verdict, expected: a.expected, found: a.found, extra: a.extra, failure: null },
        }),
      );
    case 'ownServers.coverDnsFailed': {
      const check = slice.wizard.coverDns;
      return check ? done(patchWizard(slice, { coverDns: { ...check, running: false, failure: a.error } })) : same(slice);
    }
    case 'ownServers.coverDnsUnavailable':
      return done(patchWizard({ ...slice, coverDnsSupported: false }, { coverDns: null }));
    case 'ownServers.probeRequested':
      return wizardOpen(slice)
        ? done(patchWizard(slice, { probe: newProbe(), hostKeyDeclined: false }), [probeOf(slice.wizard)])
        : same(slice);
    case 'ownServers.probed': {
      if (!wizardOpen(slice)) return same(slice);
      const probe: ProbeState = { ...a.result, running: false, failure: null };
      const trusted = a.result.code === 'E_HOST_KEY_CHANGED' ? '' : slice.wizard.hostKeyTrusted;
      return done(patchWizard(slice, { probe, hostKeyTrusted: trusted }));
    }
    case 'ownServers.probeFailed': {
      const probe = slice.wizard.probe;
      return probe ? done(patchWizard(slice, { probe: { ...probe, running: false, failure: a.error } })) : same(slice);
    }
    case 'ownServers.probeHostKeyTrusted':
      if (!hostKeyQuestion(slice.wizard) || slice.wizard.probe!.fingerprint !== a.fingerprint) return same(slice);
      return done(patchWizard(slice, { hostKeyTrusted: a.fingerprint }));
    case 'ownServers.probeHostKeyDeclined':
      if (!hostKeyQuestion(slice.wizard)) return same(slice);
      return done(patchWizard(slice, { hostKeyTrusted: '', hostKeyDeclined: true }));
    case 'ownServers.probeUnavailable':
      return done(patchWizard({ ...slice, probeSupported: false }, { probe: null }));
    default:
      return null;
  }
}
