import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { GlobeViewProps } from './GlobeView';
import { near, view } from '../../../test/globe-view';
import type { MarkerSource } from './markers';
import { GlobeRenderer, type FrameInputs, type RendererOptions } from './renderer';
import { loadRenderer } from './use-globe-renderer';

afterEach(cleanup);

// The test runtime has no WebGL2, so the globe shows its static picture: the buttons a person clicks there.
beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(400);
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(400);
  return () => vi.restoreAllMocks();
});

function globe(markers: MarkerSource[], selectedId: string | null, hostGraphics?: GlobeViewProps['hostGraphics']) {
  const onSelect = vi.fn();
  render(view({ markers, selectedId, onSelect, hostGraphics }));
  return onSelect;
}

/** Lets a globe that wants to draw live take the renderer's code, which loads apart from the view's. */
const rendererLoaded = () => act(async () => void (await loadRenderer()));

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
  ])('%s', async (_, hostGraphics, built, tier) => {
    const create = vi.spyOn(GlobeRenderer, 'create').mockReturnValue(null);
    globe([near('paris', 'available', 2)], 'paris', hostGraphics);
    await rendererLoaded();
    expect(create).toHaveBeenCalledTimes(built ? 1 : 0);
    expect(screen.getByTestId('globe').dataset.globeQuality).toBe(tier);
  });
});

describe('the globe with a renderer', () => {
  // Animation frames wait until the test runs them; the globe's files are never there.
  const pending = new Map<number, FrameRequestCallback>();
  let handles = 0;
  beforeEach(() => {
    pending.clear();
    vi.spyOn(window, 'requestAnimationFrame').mockImplementation((callback) => {
      pending.set(++handles, callback);
      return handles;
    });
    vi.spyOn(window, 'cancelAnimationFrame').mockImplementation((handle) => void pending.delete(handle));
    vi.stubGlobal('fetch', () => Promise.reject(new Error('offline')));
    return () => vi.unstubAllGlobals();
  });
  const runFrames = () =>
    act(() => {
      const due = [...pending.values()];
      pending.clear();
      for (const frame of due) frame(performance.now());
    });

  /** A renderer that keeps what each frame asked it to draw. */
  function fakeRenderer() {
    const drawn: FrameInputs[] = [];
    const renderer = {
      gl: { RENDERER: 0x1f01, getExtension: () => null, getParameter: () => 'Test GPU' },
      setPalette: vi.fn(),
      setMarkers: vi.fn(),
      setLandCloud: vi.fn(),
      setEarth: vi.fn(),
      resize: vi.fn(),
      draw: (frame: FrameInputs) => drawn.push({ ...frame, orientation: [...frame.orientation] }) > 0,
      dispose: vi.fn(),
    };
    let options: RendererOptions | null = null;
    vi.spyOn(GlobeRenderer, 'create').mockImplementation((_, given) => {
      options = given;
      return renderer as unknown as GlobeRenderer;
    });
    return { renderer, drawn, options: () => options! };
  }

  const markers = [near('paris', 'available', 2), near('rome', 'maintenance', 12)];

  // A finger drawn across the canvas, far enough to turn the globe (the test runtime gives no offsets itself).
  function drag(fromX: number, toX: number) {
    const canvas = screen.getByTestId('globe-canvas');
    for (const [type, x] of [
      ['pointerdown', fromX],
      ['pointermove', toX],
      ['pointerup', toX],
    ] as const) {
      const event = new PointerEvent(type, { bubbles: true, pointerId: 7, pointerType: 'touch' });
      Object.defineProperties(event, { offsetX: { value: x }, offsetY: { value: 200 } });
      fireEvent(canvas, event);
    }
  }
  const lastOrientation = (drawn: FrameInputs[]) => drawn.at(-1)!.orientation;

  it('draws live, turns by a drag and the arrow keys, chooses by its unseen buttons, and shows the flat picture while its context is lost', async () => {
    const fake = fakeRenderer();
    const onSelect = globe(markers, 'paris');
    await rendererLoaded();
    const root = screen.getByTestId('globe');
    expect(root.dataset.globeMode).toBe('live');
    runFrames();
    const first = fake.drawn.at(-1)!;
    expect(first).toMatchObject({ tier: 'balanced', reducedMotion: true, animate: false, liveElements: true, ambientMotion: false });

    fireEvent.keyDown(screen.getByRole('slider', { name: 'Interactive globe' }), { key: 'ArrowRight' });
    runFrames();
    const turned = lastOrientation(fake.drawn);
    expect(turned).not.toEqual(first.orientation);
    drag(100, 220);
    runFrames();
    const dragged = lastOrientation(fake.drawn);
    expect(dragged).not.toEqual(turned);

    fireEvent.click(screen.getByRole('button', { name: 'rome' }));
    expect(onSelect).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'paris' }));
    expect(onSelect).toHaveBeenCalledWith('paris');

    act(() => fake.options().onContextLost?.());
    expect(root.dataset.globeMode).toBe('static');
    expect(screen.getByRole('group', { name: 'Map of locations' })).toBeTruthy();
    drag(100, 220);
    runFrames();
    expect(lastOrientation(fake.drawn)).toEqual(dragged);
    act(() => fake.options().onContextRestored?.());
    expect(root.dataset.globeMode).toBe('live');
  });

  it('draws with the latest settings, nothing while paused, and lets the renderer go when it leaves', async () => {
    const fake = fakeRenderer();
    const onSelect = vi.fn();
    const { rerender, unmount } = render(view({ markers, selectedId: 'paris', onSelect }));
    await rendererLoaded();
    runFrames();
    const drawnLive = fake.drawn.length;
    expect(drawnLive).toBeGreaterThan(0);

    rerender(view({ markers, selectedId: 'paris', onSelect, paused: true }));
    fireEvent.keyDown(screen.getByRole('slider', { name: 'Interactive globe' }), { key: 'ArrowLeft' });
    runFrames();
    expect(fake.drawn.length).toBe(drawnLive);

    rerender(view({ markers, selectedId: 'paris', onSelect, reducedMotion: false }));
    runFrames();
    expect(fake.drawn.length).toBeGreaterThan(drawnLive);
    expect(fake.drawn.at(-1)).toMatchObject({ reducedMotion: false, animate: true });

    unmount();
    expect(fake.renderer.dispose).toHaveBeenCalledTimes(1);
    expect(pending.size).toBe(0);
  });
});
