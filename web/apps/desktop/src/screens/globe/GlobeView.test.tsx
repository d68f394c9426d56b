import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { GlobeView, type GlobeLabels, type GlobeViewProps } from './GlobeView';
import type { MarkerSource } from './markers';
import { GlobeRenderer } from './renderer';

afterEach(cleanup);

// The test runtime has no WebGL2, so the globe shows its static picture: the buttons a person clicks there.
beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(400);
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(400);
  return () => vi.restoreAllMocks();
});

const labels: GlobeLabels = {
  interactive: 'Interactive globe',
  staticFallback: 'Map of locations',
  gestureHint: 'Drag to turn',
  selected: 'Selected',
  available: 'Available',
  degraded: 'Degraded',
  maintenance: 'Under maintenance',
  unavailable: 'Unavailable',
};

const near = (id: string, availability: string, longitude: number): MarkerSource => ({
  id,
  name: id,
  latitude: 45,
  longitude,
  availability,
  recommended: false,
});

function globe(markers: MarkerSource[], selectedId: string | null, hostGraphics?: GlobeViewProps['hostGraphics']) {
  const onSelect = vi.fn();
  render(
    <GlobeView
      markers={markers}
      selectedId={selectedId}
      theme="dark"
      labels={labels}
      onSelect={onSelect}
      reducedMotion
      ambientMotion={false}
      freeRotation
      landCloudPath="/none"
      earthTexturePath="/none"
      bordersPath="/none"
      liveElements
      route={null}
      focusElevationDeg={32}
      paused={false}
      onBattery={false}
      hostGraphics={hostGraphics}
    />,
  );
  return onSelect;
}

describe('the globe without WebGL2', () => {
  it('shows the static picture with a button per marker on the visible side, choosable ones only', () => {
    const onSelect = globe(
      [
        near('paris', 'available', 2),
        near('rome', 'maintenance', 12),
        near('vienna', 'unavailable', 16),
        near('sydney', 'available', -150),
      ],
      'paris',
    );
    expect(screen.getByTestId('globe').dataset.globeMode).toBe('static');
    const group = screen.getByRole('group', { name: 'Map of locations' });
    const names = within(group)
      .getAllByRole('button')
      .map((button) => button.getAttribute('aria-label'));
    expect(names).not.toContain('sydney');
    expect(names[names.length - 1]).toBe('paris'); // the selected one is drawn last, over the others
    expect(within(group).getByRole('button', { name: 'paris' }).getAttribute('aria-pressed')).toBe('true');
    for (const name of ['rome', 'vienna']) {
      const button = within(group).getByRole('button', { name });
      expect(button).toHaveProperty('disabled', true);
      fireEvent.click(button);
    }
    expect(onSelect).not.toHaveBeenCalled();
    fireEvent.click(within(group).getByRole('button', { name: 'paris' }));
    expect(onSelect).toHaveBeenCalledWith('paris');
  });
});

describe("the host's word on its GL", () => {
  it.each<[string, GlobeViewProps['hostGraphics'], boolean, string]>([
    [
      'software: the static picture at once, no renderer ever built',
      { renderer: 'llvmpipe (LLVM 15.0.6, 256 bits)' },
      false,
      'staticImage',
    ],
    ['not said yet: the renderer waits', 'pending', false, 'balanced'],
    ['hardware: a renderer is built', { renderer: 'Mesa Intel(R) UHD Graphics 620' }, true, 'balanced'],
    ['cannot tell: a renderer is built', { renderer: null }, true, 'balanced'],
  ])('%s', (_, hostGraphics, built, tier) => {
    const create = vi.spyOn(GlobeRenderer, 'create').mockReturnValue(null);
    globe([near('paris', 'available', 2)], 'paris', hostGraphics);
    expect(create).toHaveBeenCalledTimes(built ? 1 : 0);
    expect(screen.getByTestId('globe').dataset.globeQuality).toBe(tier);
  });
});
