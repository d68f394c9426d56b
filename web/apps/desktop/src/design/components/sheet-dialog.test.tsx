import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { useEffect, useRef, useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { renderWithTexts } from '../../../test/texts-render';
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

// A search field that takes the focus itself as it mounts, before the sheet around it starts.
function EagerSearch() {
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => field.current?.focus(), []);
  return <input ref={field} aria-label="Search" />;
}

function EagerSheet() {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        Servers
      </button>
      <BottomSheet testId="servers" open={open} title="Servers" onDismiss={() => setOpen(false)}>
        {open && <EagerSearch />}
        <button type="button" onClick={() => setOpen(false)}>
          Choose
        </button>
      </BottomSheet>
    </>
  );
}

describe('BottomSheet as a dialog', () => {
  it.each(['Escape', 'a choice'])('gives the focus back to its opener after %s, though its content took the focus first', (way) => {
    renderWithTexts(<EagerSheet />);
    const opener = screen.getByRole('button', { name: 'Servers' });
    act(() => opener.focus());
    act(() => fireEvent.click(opener));
    expect(document.activeElement).toBe(screen.getByRole('textbox', { name: 'Search' }));
    if (way === 'Escape') press('Escape');
    else act(() => fireEvent.click(screen.getByRole('button', { name: 'Choose' })));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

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
