import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { deepSpaceStars } from '../stars';
import { renderWithTexts } from '../../../test/texts-render';
import { detentAfterDrag, PasteSheet, type SheetDetent } from './bottom-sheet';
import { placeMenu } from './menu';

afterEach(cleanup);

describe('sheet detents', () => {
  it.each([
    ['expanded', 41, 0, 'expanded'],
    ['expanded', 43, 0, 'medium'],
    ['medium', 43, 0, 'collapsed'],
    ['collapsed', 60, 0, 'collapsed'],
    ['collapsed', -43, 0, 'medium'],
    ['medium', -43, 0, 'expanded'],
    ['expanded', -200, 0, 'expanded'],
    ['medium', 7, 5000, 'medium'],
    ['medium', 10, 300, 'collapsed'],
    ['medium', -10, -300, 'expanded'],
    ['medium', 60, -200, 'medium'],
  ] as const)('%s dragged %dpx at %dpx/s ends %s', (detent, offset, velocity, expected) => {
    expect(detentAfterDrag(detent as SheetDetent, offset, velocity)).toBe(expected);
  });
});

describe('PasteSheet', () => {
  it('keeps confirm disabled while the text is blank and pastes from the clipboard', async () => {
    const confirm = vi.fn();
    renderWithTexts(
      <PasteSheet
        testId="paste"
        open
        title="Import"
        readClipboard={() => Promise.resolve('ortavo://split-set/x')}
        onConfirm={confirm}
        onCancel={() => undefined}
      />,
    );
    const button = screen.getByTestId('paste.confirm') as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    fireEvent.change(screen.getByTestId('paste.text'), { target: { value: '  \n ' } });
    expect(button.disabled).toBe(true);
    fireEvent.click(await screen.findByTestId('paste.paste'));
    await screen.findByDisplayValue('ortavo://split-set/x');
    expect(button.disabled).toBe(false);
    fireEvent.click(button);
    expect(confirm).toHaveBeenCalledWith('ortavo://split-set/x');
  });
});

describe('PasteSheet’s editor', () => {
  const sheet = (readClipboard: () => Promise<string>) =>
    renderWithTexts(
      <PasteSheet
        testId="paste"
        open
        title="Import"
        editorLabel="Lines"
        placeholder="One a line"
        lineCount={(lines) => `Lines: ${lines}`}
        readClipboard={readClipboard}
        onConfirm={() => undefined}
        onCancel={() => undefined}
      />,
    );

  it.each([
    ['no paste action for an empty clipboard', () => Promise.resolve('  '), false],
    ['the paste action where the clipboard may be read only on a press', () => Promise.reject(new Error('denied')), true],
  ])('offers %s', async (_, read, offered) => {
    sheet(read);
    await act(async () => undefined);
    expect(screen.queryByTestId('paste.paste') !== null).toBe(offered);
  });

  it('numbers the lines in a gutter and counts them', async () => {
    sheet(() => Promise.resolve('x'));
    const editor = screen.getByRole('textbox', { name: 'Lines' }) as HTMLTextAreaElement;
    expect(editor.placeholder).toBe('One a line');
    expect(editor.getAttribute('wrap')).toBe('off');
    expect(screen.getByTestId('paste.count').textContent).toBe('Lines: 0');
    fireEvent.change(editor, { target: { value: 'a\nb\nc' } });
    expect(screen.getByTestId('paste.count').textContent).toBe('Lines: 3');
    const gutter = editor.previousElementSibling!;
    expect([...gutter.children].map((line) => line.textContent)).toEqual(['1', '2', '3']);
    expect(await screen.findByTestId('paste.paste')).toBeTruthy();
  });
});

describe('shapes', () => {
  it('places a menu inside the window', () => {
    const viewport = { width: 400, height: 300 };
    expect(placeMenu({ left: 20, top: 20, bottom: 50 }, { width: 100, height: 100 }, viewport)).toEqual({ left: 20, top: 58 });
    expect(placeMenu({ left: 380, top: 250, bottom: 280 }, { width: 100, height: 100 }, viewport)).toEqual({ left: 292, top: 142 });
    expect(placeMenu({ left: 10, top: 10, bottom: 40 }, { width: 100, height: 400 }, viewport)).toEqual({ left: 10, top: 8 });
  });

  it.each([
    ['below a point with room under it', { left: 100, top: 100, bottom: 100 }, 100, { left: 100, top: 108 }],
    ['below when it fits there, though above has more room', { left: 100, top: 170, bottom: 170 }, 100, { left: 100, top: 178 }],
    ['above a point near the bottom', { left: 100, top: 200, bottom: 200 }, 100, { left: 100, top: 92 }],
    ['below when it fits nowhere but below has more room', { left: 100, top: 120, bottom: 140 }, 200, { left: 100, top: 88 }],
    ['above when it fits nowhere and above has more room', { left: 100, top: 160, bottom: 180 }, 200, { left: 100, top: 12 }],
    ['clear of the right edge', { left: 395, top: 20, bottom: 20 }, 100, { left: 268, top: 28 }],
  ])('places a menu with a 12 px edge %s', (_name, origin, height, expected) => {
    expect(placeMenu(origin, { width: 120, height }, { width: 400, height: 300 }, 12)).toEqual(expected);
  });

  it('draws the same star field every time', () => {
    const deep = deepSpaceStars();
    expect(deep).toHaveLength(72);
    expect(deep[1]).toEqual({ x: 92 / 997, y: 194 / 991, radius: 0.55, opacity: 0.22 });
    for (const star of deep) {
      expect(star.x).toBeGreaterThanOrEqual(0);
      expect(star.x).toBeLessThan(1);
    }
  });
});
