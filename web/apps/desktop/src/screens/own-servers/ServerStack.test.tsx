import { cleanup, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { box } from '../../../test/own-servers';
import { renderScreen } from '../../../test/screen-harness';
import { stateWith } from '../../../test/store-harness';
import { closedWizard, initialOwnServers, type WizardStep } from '../../store/slices/own-servers';
import { OwnServersRoute } from './OwnServersRoute';

afterEach(cleanup);

const deployed = {
  serverId: 's1',
  operation: 'deploy',
  runState: 'done',
  revision: 4,
  elapsedMs: 0,
  code: null,
  stages: [{ stage: 'verify', status: 'done', code: null, progress: null, elapsedMs: 10 }],
};

function wizardAt(step: WizardStep) {
  renderScreen(<OwnServersRoute onBack={() => {}} />, {
    state: stateWith({
      ownServers: {
        ...initialOwnServers,
        phase: { kind: 'content' },
        servers: [box],
        deployment: step === 'outcome' ? deployed : null,
        wizard: { ...closedWizard, step, serverId: 's1', address: '203.0.113.7' },
      },
      shell: { activeTab: 'settings', settingsRoute: 'serverDeploy' },
    }),
  });
  const stack = screen.getByTestId('ownServers.wizard.stack');
  return { stack, slabs: [...stack.querySelectorAll('[data-state]')].map((slab) => slab.getAttribute('data-state')) };
}

describe('the wizard’s server stack', () => {
  it.each([
    ['access', ['active', 'idle', 'idle']],
    ['choosePlan', ['done', 'active', 'idle']],
    ['deploying', ['done', 'done', 'active']],
    ['outcome', ['done', 'done', 'done']],
  ] as const)('at %s lights the slabs of the rail’s steps', (step, slabs) => {
    const view = wizardAt(step);
    expect(view.slabs).toEqual(slabs);
    expect(view.stack.getAttribute('aria-hidden')).toBe('true');
  });
});
