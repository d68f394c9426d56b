import { describe, expect, it } from 'vitest';
import { closedWizard } from '../slices/own-servers';
import {
  DEPLOY_STAGES,
  deploymentPlan,
  failureKey,
  mapRun,
  qrMatrix,
  runFailureCode,
  runProgress,
  runRetryable,
  runSummary,
  tuningErrors,
  type Tuning,
} from './own-server';

const source = (patch: Partial<typeof closedWizard> = {}, tuning: Partial<Tuning> = {}) => ({
  ...closedWizard,
  address: ' 203.0.113.7 ',
  ...patch,
  tuning: { ...closedWizard.tuning, ...tuning },
});

describe('the deployment plan', () => {
  it.each<[string, ReturnType<typeof source>, Record<string, unknown> | null]>([
    ['MTU 1279 is refused', source({}, { mtu: '1279' }), null],
    ['MTU 1420 on awg is the default and not sent', source({ protocolId: 'awg' }, { mtu: '1420' }), { mtu: undefined }],
    ['MTU 1500 is sent', source({}, { mtu: '1500' }), { mtu: 1500 }],
    ['a port field that is not a number is refused', source({ sshPort: '22a' }), null],
    ['a blank user is refused', source({ sshUser: ' ' }), null],
    ['an empty port is none', source({ sshPort: '' }), { sshPort: null, address: '203.0.113.7' }],
    ['a transport only for VLESS', source({ protocolId: 'hysteria2', transportId: 'tcp' }), { transportId: null }],
    [
      'a borrowed cover site for a cover protocol',
      source({ protocolId: 'hysteria2', coverKind: 'borrowed', coverSite: 'a.org' }),
      { coverSite: 'a.org', coverDomain: null },
    ],
    ['no cover for AmneziaWG', source({ coverKind: 'borrowed', coverSite: 'a.org' }), { coverSite: null }],
    ['the trusted host key', source({ hostKeyTrusted: 'SHA256:k' }), { hostKeyFingerprint: 'SHA256:k' }],
    [
      'a Hysteria channel limit and port hopping off',
      source({ protocolId: 'hysteria2' }, { channelMbps: '100', portHopping: false }),
      { channelMbps: 100, portHopping: false },
    ],
  ])('%s', (_name, wizard, expected) => {
    const plan = deploymentPlan(wizard);
    if (expected === null) expect(plan).toBeNull();
    else for (const [key, value] of Object.entries(expected)) expect(plan?.[key], key).toBe(value);
  });

  it('manual masking with equal decoy sizes is invalid; with a smaller minimum its four members are sent', () => {
    expect(tuningErrors('awg', source({}, { masking: 'manual', decoyMinBytes: '50', decoyMaxBytes: '50' }).tuning)).toEqual(['decoys']);
    const plan = deploymentPlan(source({}, { masking: 'manual', decoyMinBytes: '20', maskingSignature: false }));
    expect(plan).toMatchObject({ decoyCount: 5, decoyMinBytes: 20, decoyMaxBytes: 50, maskingSignature: false });
  });
});

describe('runs', () => {
  const allStages = (statuses: Record<string, unknown>) =>
    Object.keys(DEPLOY_STAGES).map((stage) => ({ stage, status: 'pending', ...(statuses[stage] as object) }));

  it('preflight and cover_dns done with packages at 3 of 6 are about 39 percent', () => {
    const run = mapRun({
      serverId: 's',
      state: 'running',
      revision: 1,
      stages: allStages({
        preflight: { status: 'done' },
        cover_dns: { status: 'done' },
        packages: { status: 'running', progress: { done: 3, total: 6 } },
      }),
    })!;
    expect(Math.round(runProgress(run) * 100)).toBe(39);
  });

  it.each([
    [{ done: -1e9, total: 1 }, { done: 0, total: 1 }, 0],
    [{ done: 5, total: 2 }, { done: 2, total: 2 }, 0.5],
    [{ done: 3, total: -4 }, { done: 0, total: 0 }, 0],
    [{ done: 'half', total: 2 }, { done: 0, total: 2 }, 0],
  ])('a stage progress of %o is read as %o, between none and all of it', (reported, read, fraction) => {
    const run = mapRun({
      serverId: 's',
      stages: [
        { stage: 'keys', status: 'running', progress: reported },
        { stage: 'verify', status: 'pending' },
      ],
    })!;
    expect(run.stages[0]!.progress).toEqual(read);
    expect(runProgress(run)).toBe(fraction);
  });

  it('progress is 0 without stages and an unknown stage weighs 50', () => {
    expect(runProgress({ stages: [] })).toBe(0);
    const run = mapRun({
      serverId: 's',
      stages: [
        { stage: 'mystery', status: 'done' },
        { stage: 'keys', status: 'pending' },
      ],
    })!;
    expect(runProgress(run)).toBe(0.5);
  });

  it('the summary counts done and skipped stages and sums the done ones', () => {
    const run = mapRun({
      serverId: 's',
      state: 'done',
      stages: [
        { stage: 'a', status: 'done', elapsedMs: 1500 },
        { stage: 'b', status: 'skipped' },
        { stage: 'c', status: 'done', elapsedMs: 500 },
      ],
    })!;
    expect(runSummary(run)).toEqual({ durationMs: 2000, completedStages: 3, totalStages: 3 });
    expect(runSummary(mapRun({ serverId: 's' })!)).toBeNull();
  });

  it.each<[string, Record<string, unknown>, string | null, string]>([
    [
      'the run code first',
      { code: 'port_in_use', stages: [{ stage: 'a', status: 'failed', code: 'internal' }] },
      'port_in_use',
      'serverDeploy.failure.portInUse',
    ],
    [
      'then the failed stage',
      { stages: [{ stage: 'a', status: 'failed', code: 'removal_incomplete' }] },
      'removal_incomplete',
      'serverDeploy.erase.failureIncomplete',
    ],
    ['a cancelled run', { state: 'cancelled' }, 'cancelled', 'serverDeploy.failure.cancelled'],
    ['nothing known', { state: 'failed' }, null, 'serverDeploy.failure.interrupted'],
    ['an unknown code', { code: 'gremlins' }, 'gremlins', 'serverDeploy.failure.unknown'],
  ])('failure code: %s', (_name, members, code, key) => {
    const run = mapRun({ serverId: 's', ...members })!;
    expect(runFailureCode(run)).toBe(code);
    expect(failureKey(code)).toBe(key);
  });

  it('final codes offer no retry', () => {
    expect(runRetryable('unsupported_os')).toBe(false);
    expect(runRetryable('timed_out')).toBe(true);
    expect(runRetryable(null)).toBe(true);
  });
});

describe('the QR matrix of a document', () => {
  const modules = (size: number, fill = '1') => fill.repeat(size * size);
  it.each<[string, number, string, boolean]>([
    ['a 25 x 25 matrix', 25, modules(25), true],
    ['the smallest symbol', 21, modules(21, '0'), true],
    ['the largest symbol', 177, modules(177), true],
    ['24 modules per side', 24, modules(24), false],
    ['a size beyond the largest', 181, modules(181), false],
    ['too few modules', 25, modules(25).slice(1), false],
    ['a foreign character', 21, modules(21).slice(1) + '2', false],
    ['a size that is no whole number', 21.5, modules(21), false],
  ])('%s', (_name, qrSize, qrModules, valid) => {
    const matrix = qrMatrix({ qrSize, qrModules });
    expect(matrix !== null).toBe(valid);
    if (matrix) expect(matrix.length).toBe(qrSize);
  });
});
