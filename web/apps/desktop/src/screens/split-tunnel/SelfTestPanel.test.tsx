import { cleanup } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import '../../../test/feature-texts';
import { renderScreen } from '../../../test/screen-harness';
import { stateWith } from '../../../test/store-harness';
import type { Verdict } from '../../store/records/split-tunnel';
import { initialSplitTunnel, type SelfTest, type SplitTunnelSlice } from '../../store/slices/split-tunnel';
import { SelfTestPanel } from './SelfTestPanel';

afterEach(cleanup);

const rule = (reason: string, route: string): Verdict => ({ name: 'corp.example', check: 'domain', route, reason, intercepted: true });
const control = (reason: string, route: string): Verdict => ({ name: 'example.org', check: 'control', route, reason, intercepted: true });

function panel(test: Partial<SelfTest>) {
  const selfTest: SelfTest = {
    running: false,
    answered: true,
    available: true,
    reason: null,
    verdicts: [],
    controls: [],
    mode: 'only_listed',
    failure: null,
    ...test,
  };
  const slice: SplitTunnelSlice = { ...initialSplitTunnel, selfTest };
  const { container } = renderScreen(<SelfTestPanel slice={slice} possible />, { state: stateWith({}) });
  const card = container.querySelector('[data-testid="splitTunnel.selfTest"]')!;
  return {
    tone: card.getAttribute('data-tone'),
    rows: [...card.querySelectorAll('.ov-self-test-row')].map((row) => row.getAttribute('data-state')),
  };
}

describe('the self-test card', () => {
  it.each([
    // Every rule agrees: the accent, every row passed.
    [
      'passed',
      { verdicts: [rule('matched_domain', 'tunnel')], controls: [control('unmatched', 'direct')] },
      'accent',
      ['passed', 'passed'],
    ],
    // Split tunnelling off: nothing to compare, a quiet card and no crosses.
    [
      'not armed',
      { mode: 'off', verdicts: [rule('mode_off', 'tunnel')], controls: [control('mode_off', 'tunnel')] },
      'neutral',
      ['skipped', 'skipped'],
    ],
    // A rule that does not hold is the one real danger.
    [
      'mismatch',
      { verdicts: [rule('matched_domain', 'direct')], controls: [control('unmatched', 'direct')] },
      'danger',
      ['failed', 'passed'],
    ],
  ] as const)('tones the outcome %s', (_name, test, tone, rows) => {
    expect(panel(test)).toEqual({ tone, rows });
  });
});
