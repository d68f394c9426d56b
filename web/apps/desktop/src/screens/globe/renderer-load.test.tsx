import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { GlobeViewProps } from './GlobeView';
import { view } from '../../../test/globe-view';

// The renderer's code is a file of its own, asked for only by a globe that draws live; here it never loads.
const asked = vi.hoisted(() => ({ times: 0 }));
vi.mock('./renderer', () => {
  asked.times += 1;
  throw new Error('the renderer did not load');
});

// The page's first screen, shown when a test says so.
const first = await vi.hoisted(() => import('../../../test/held-first-screen').then((held) => held.heldFirstScreen()));
vi.mock('../../boot/first-screen', () => ({ firstScreen: first }));

afterEach(cleanup);

const globe = (hostGraphics: GlobeViewProps['hostGraphics']) =>
  render(view({ markers: [], selectedId: null, onSelect: () => {}, hostGraphics }));

describe("the renderer's code", () => {
  it('is never asked for on a software GL, which shows the static picture', async () => {
    globe({ renderer: 'llvmpipe (LLVM 15.0.6, 256 bits)' });
    await act(() => new Promise((resolve) => setTimeout(resolve, 50)));
    expect(asked.times).toBe(0);
    expect(screen.getByTestId('globe').dataset.globeMode).toBe('static');
  });

  it('is asked for once the first screen is shown; failing to load, it leaves the static picture and is not asked for again', async () => {
    const shown = globe({ renderer: 'Mesa Intel(R) UHD Graphics 620' });
    await act(() => vi.dynamicImportSettled());
    expect(asked.times).toBe(0);
    first.show();
    await waitFor(() => expect(asked.times).toBe(1));
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(screen.getByTestId('globe').dataset.globeMode).toBe('static');
    shown.unmount();
    globe({ renderer: 'Mesa Intel(R) UHD Graphics 620' });
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(asked.times).toBe(1);
    expect(screen.getByTestId('globe').dataset.globeMode).toBe('static');
  });
});
