import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { packetDelays } from './route-geometry';
import { HealthPicture } from './RoutePictures';
import { cardTilt, SceneActionCard, SceneChoice, SceneChoices, SceneFold, SceneStats, SceneSteps, stepState } from './scene';

afterEach(cleanup);

describe('the route geometry', () => {
  it('spreads packets over one loop', () => {
    expect(packetDelays(4, 3)).toEqual(['0.00s', '-0.75s', '-1.50s', '-2.25s']);
  });

  it('tilts an action card toward the mouse only', () => {
    expect(cardTilt(1, 0)).toEqual({ x: '3.00deg', y: '3.00deg' });
    expect(cardTilt(0.25, 0.75)).toEqual({ x: '-1.50deg', y: '-1.50deg' });
    const press = vi.fn();
    render(
      <SceneActionCard testId="card" onPress={press}>
        Go
      </SceneActionCard>,
    );
    const card = screen.getByTestId('card');
    fireEvent.pointerMove(card, { pointerType: 'touch', clientX: 5, clientY: 5 });
    expect(card.style.getPropertyValue('--tilt-x')).toBe('');
    fireEvent.click(card);
    expect(press).toHaveBeenCalledOnce();
  });
});

describe('the scene pieces', () => {
  it('steps before the active one are done, the active current or failed, later ones next', () => {
    expect([0, 1, 2].map((index) => stepState(index, 1))).toEqual(['done', 'current', 'next']);
    expect(stepState(1, 1, true)).toBe('failed');
    expect(stepState(0, null)).toBe('next');
    render(
      <SceneSteps
        steps={[
          { icon: 'globe', label: 'A' },
          { icon: 'globe', label: 'B' },
        ]}
        active={1}
        failed
      />,
    );
    expect(screen.getAllByRole('listitem').map((item) => item.getAttribute('aria-current'))).toEqual([null, 'step']);
  });

  it('a fold shows its body only while open and names its state', () => {
    function Fold() {
      const [open, setOpen] = useState(false);
      return (
        <SceneFold testId="fold" open={open} onToggle={() => setOpen(!open)} title="Details">
          <p>Inside</p>
        </SceneFold>
      );
    }
    render(<Fold />);
    const toggle = screen.getByTestId('fold.toggle');
    expect([toggle.getAttribute('aria-expanded'), screen.queryByText('Inside')]).toEqual(['false', null]);
    fireEvent.click(toggle);
    expect([toggle.getAttribute('aria-expanded'), screen.getByText('Inside').tagName]).toEqual(['true', 'P']);
  });

  it('arrow keys move between the enabled choices and choose, wrapping round', () => {
    const select = vi.fn();
    render(
      <SceneChoices label="Mode">
        <SceneChoice testId="a" title="A" selected onSelect={() => select('a')} revealed={<span>More about A</span>} />
        <SceneChoice testId="b" title="B" selected={false} disabled onSelect={() => select('b')} />
        <SceneChoice testId="c" title="C" selected={false} onSelect={() => select('c')} />
      </SceneChoices>,
    );
    expect(screen.getByText('More about A')).toBeTruthy();
    screen.getByTestId('a').focus();
    fireEvent.keyDown(screen.getByTestId('a'), { key: 'ArrowDown' });
    fireEvent.keyDown(screen.getByTestId('c'), { key: 'ArrowRight' });
    expect(select.mock.calls.flat()).toEqual(['c', 'a']);
  });

  it('counters read as their label and locale-formatted count', () => {
    const select = vi.fn();
    render(
      <SceneStats
        testId="stats"
        label="Level"
        locale="de"
        selected="all"
        onSelect={select}
        items={[
          { value: 'all', count: 1200, label: 'All' },
          { value: 'errors', count: 0, label: 'Errors', tone: 'danger' },
        ]}
      />,
    );
    expect(screen.getByRole('radio', { name: 'All · 1.200' }).getAttribute('aria-checked')).toBe('true');
    expect(screen.getByRole('radio', { name: 'Errors · 0' }).getAttribute('data-nonzero')).toBeNull();
    fireEvent.click(screen.getByRole('radio', { name: 'Errors · 0' }));
    expect(select).toHaveBeenCalledWith('errors');
  });

  it('pictures are hidden from assistive technology; a running check carries a beacon and packets', () => {
    const { container } = render(
      <HealthPicture
        steps={[
          { icon: 'desktopcomputer', label: 'PC' },
          { icon: 'server.rack', label: 'Service' },
          { icon: 'globe', label: 'Servers' },
        ]}
        states={['running', 'idle']}
      />,
    );
    expect([...container.querySelectorAll('.route-picture')].every((picture) => picture.getAttribute('aria-hidden') === 'true')).toBe(true);
    expect(container.querySelectorAll('.route-picture__beacon')).toHaveLength(1);
    expect(container.querySelectorAll('.route-picture__packet')).toHaveLength(3);
  });
});
