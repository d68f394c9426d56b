import { cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderWithTexts } from '../../../test/texts-render';
import { CONTROL_LOOKS, ConnectControl, type ControlPhase } from './connect';
import { trafficColumns } from './charts';
import { FilterChips, type FilterLabels } from './filters';

afterEach(() => {
  cleanup();
  document.documentElement.removeAttribute('data-motion');
  vi.useRealTimers();
});

describe('ConnectControl', () => {
  it.each(Object.keys(CONTROL_LOOKS) as ControlPhase[])('in phase %s presses only when it has an action', (phase) => {
    const press = vi.fn();
    renderWithTexts(<ConnectControl phase={phase} actionTitle="Act" statusTitle="Status" onPress={press} />);
    const button = screen.getByTestId('home.connect');
    fireEvent.click(button);
    expect(button.getAttribute('data-phase')).toBe(phase);
    expect(press).toHaveBeenCalledTimes(CONTROL_LOOKS[phase].action === null ? 0 : 1);
    expect(button.hasAttribute('data-animate')).toBe(phase !== 'failed');
  });

  it('stays pressable while blocked, muted, describing the block instead of the status', () => {
    const press = vi.fn();
    renderWithTexts(
      <ConnectControl
        phase="disconnected"
        actionTitle="Connect"
        statusTitle="Not protected"
        blockReason="noLocationChosen"
        blockText="Choose a location first."
        onPress={press}
      />,
    );
    const button = screen.getByTestId('home.connect');
    fireEvent.click(button);
    expect(press).toHaveBeenCalledTimes(1);
    expect(button.getAttribute('data-blocked')).toBe('noLocationChosen');
    expect(button.className).toContain('ov-connect-control__button--muted');
    expect(button.getAttribute('aria-label')).toBe('Connect');
    expect(document.getElementById(button.getAttribute('aria-describedby')!)!.textContent).toBe('Choose a location first.');
  });

  it.each([
    ['disconnected', 'Connect', 'Not protected', 'unprotected'],
    ['connecting', 'Cancel', 'Connecting…', 'working'],
    ['connected', 'Disconnect', 'Protected', 'protected'],
    ['failed', 'Connect', 'Not protected', 'unprotected'],
  ] as const)('in phase %s its caption says what a press does (%s), not the state', (phase, action, status, state) => {
    const { container } = renderWithTexts(<ConnectControl phase={phase} actionTitle={action} statusTitle={status} onPress={() => {}} />);
    const caption = container.querySelector('.ov-connect-control__action')!;
    expect(caption.textContent).toBe(action);
    expect(container.querySelector('.ov-connect-control')!.getAttribute('data-state')).toBe(state);
    const button = screen.getByTestId('home.connect');
    expect(document.getElementById(button.getAttribute('aria-describedby')!)!.textContent).toBe(status);
    expect(container.textContent).not.toContain(`${status}${status}`);
  });
});

describe('FilterChips', () => {
  const labels: FilterLabels = {
    title: 'Filter',
    availabilityHeading: 'Availability',
    protocolHeading: 'Protocol',
    availability: { all: 'All', available: 'Available', degraded: 'Degraded', maintenance: 'Maintenance', unavailable: 'Unavailable' },
    recommended: 'Recommended',
    anyProtocol: 'Any',
    protocols: [{ value: 'awg2', label: 'AWG 2' }],
  };

  it('shows one removable chip per active filter and removes only that one', () => {
    const change = vi.fn();
    const filter = { availability: 'degraded' as const, recommendedOnly: true, protocol: 'awg2' };
    renderWithTexts(<FilterChips testId="filters" filter={filter} labels={labels} onChange={change} />);
    expect(screen.getAllByText(/Degraded|Recommended|AWG 2/)).toHaveLength(3);
    fireEvent.click(screen.getByTestId('filters.recommended.remove'));
    expect(change).toHaveBeenCalledWith({ ...filter, recommendedOnly: false });
  });

  it('shows nothing without active filters', () => {
    const { container } = renderWithTexts(
      <FilterChips
        testId="filters"
        filter={{ availability: 'all', recommendedOnly: false, protocol: null }}
        labels={labels}
        onChange={() => undefined}
      />,
    );
    expect(container.textContent).toBe('');
  });
});

describe('traffic chart', () => {
  it('scales both series against the largest day', () => {
    expect(
      trafficColumns(
        [
          { label: 'a', down: 30, up: 10 },
          { label: 'b', down: 10, up: 10 },
        ],
        100,
      ),
    ).toEqual([
      { down: 75, up: 25 },
      { down: 25, up: 25 },
    ]);
    expect(trafficColumns([{ label: 'a', down: 0, up: 0 }], 100)).toEqual([{ down: 0, up: 0 }]);
    expect(trafficColumns([{ label: 'a', down: -5, up: Number.NaN }], 100)).toEqual([{ down: 0, up: 0 }]);
  });
});
