import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { renderWithTexts } from '../test-support';
import { BottomSheet } from './bottom-sheet';

afterEach(cleanup);

// A sheet opened from a button, holding two fields and a button that opens a second sheet above it.
function Stacked() {
  const [lower, setLower] = useState(false);
  const [upper, setUpper] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setLower(true)}>
        Open filters
      </button>
      <BottomSheet testId="filters" open={lower} title="Filters" onDismiss={() => setLower(false)}>
        <input aria-label="Search" />
        <button type="button" onClick={() => setUpper(true)}>
          More
        </button>
      </BottomSheet>
      <BottomSheet testId="more" open={upper} label="More filters" onDismiss={() => setUpper(false)}>
        <button type="button">Apply</button>
      </BottomSheet>
    </>
  );
}

const press = (key: string, options: { shiftKey?: boolean } = {}) =>
  act(() => {
    fireEvent.keyDown(document.activeElement ?? document.body, { key, ...options });
  });

describe('BottomSheet as a dialog', () => {
  it('is named, takes the focus, keeps Tab inside, and gives the focus back when it closes', () => {
    renderWithTexts(<Stacked />);
    const opener = screen.getByRole('button', { name: 'Open filters' });
    act(() => opener.focus());
    act(() => fireEvent.click(opener));
    const sheet = screen.getByRole('dialog', { name: 'Filters' });
    expect(document.activeElement).toBe(within(sheet).getByRole('textbox', { name: 'Search' }));

    // Between the first and the last control the browser moves the focus itself; the sheet wraps it round.
    act(() => within(sheet).getByRole('button', { name: 'More' }).focus());
    press('Tab');
    expect(document.activeElement).toBe(within(sheet).getByRole('slider', { name: 'Change the sheet’s height' }));
    press('Tab', { shiftKey: true });
    expect(document.activeElement).toBe(within(sheet).getByRole('button', { name: 'More' }));

    press('Escape');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it('closes only the top sheet on Escape, and the focus goes back into the one below', () => {
    renderWithTexts(<Stacked />);
    act(() => fireEvent.click(screen.getByRole('button', { name: 'Open filters' })));
    const more = within(screen.getByRole('dialog', { name: 'Filters' })).getByRole('button', { name: 'More' });
    act(() => more.focus());
    act(() => fireEvent.click(more));
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Apply' }));

    press('Escape');
    expect(screen.queryByRole('dialog', { name: 'More filters' })).toBeNull();
    expect(screen.getByRole('dialog', { name: 'Filters' })).toBeTruthy();
    expect(document.activeElement).toBe(more);
    press('Escape');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it.each([
    ['medium', 'ArrowUp', 'expanded'],
    ['medium', 'ArrowDown', 'collapsed'],
    ['expanded', 'ArrowUp', 'expanded'],
    ['collapsed', 'ArrowDown', 'collapsed'],
    ['collapsed', 'End', 'expanded'],
    ['expanded', 'Home', 'collapsed'],
  ] as const)('moves from %s with %s to %s from the keyboard', (from, key, to) => {
    function Sheet() {
      const [detent, setDetent] = useState<'collapsed' | 'medium' | 'expanded'>(from);
      return <BottomSheet testId="sheet" open label="Sheet" detent={detent} onDetentChange={setDetent} onDismiss={() => undefined} />;
    }
    renderWithTexts(<Sheet />);
    const handle = screen.getByRole('slider', { name: 'Change the sheet’s height' });
    act(() => handle.focus());
    press(key);
    expect(screen.getByRole('dialog', { name: 'Sheet' }).getAttribute('data-detent')).toBe(to);
  });
});
