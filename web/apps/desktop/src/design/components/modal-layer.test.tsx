import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useRef, useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { useFieldEscape, useModalLayer, useViewEscape } from './modal-layer';

const closed: string[] = [];
const windowSaw: string[] = [];
const onWindow = (event: KeyboardEvent) => void windowSaw.push(event.key);

afterEach(() => {
  cleanup();
  window.removeEventListener('keydown', onWindow);
});

function Dialog({ name, onClose }: { readonly name: string; readonly onClose: () => void }) {
  const box = useRef<HTMLDivElement>(null);
  useModalLayer(box, true, { onEscape: onClose });
  return (
    <div ref={box} role="dialog" aria-label={name}>
      <button type="button">Inside {name}</button>
    </div>
  );
}

function RenameField() {
  const [open, setOpen] = useState(true);
  const field = useFieldEscape<HTMLDivElement>(() => {
    closed.push('field');
    setOpen(false);
  });
  return <div ref={field}>{open && <input aria-label="New name" />}</div>;
}

// A view over the screen with an inline field, a button that opens a dialog over it, and a menu that uses Escape itself.
function View({ onClose }: { readonly onClose: () => void }) {
  const [dialog, setDialog] = useState(false);
  useViewEscape(() => {
    closed.push('view');
    onClose();
  });
  return (
    <section aria-label="Editor">
      <RenameField />
      <button type="button" onClick={() => setDialog(true)}>
        Delete
      </button>
      <button type="button" onKeyDown={(event) => event.key === 'Escape' && event.preventDefault()}>
        Menu
      </button>
      {dialog && (
        <Dialog
          name="Confirm"
          onClose={() => {
            closed.push('dialog');
            setDialog(false);
          }}
        />
      )}
    </section>
  );
}

function Screen() {
  const [view, setView] = useState(true);
  return view ? <View onClose={() => setView(false)} /> : null;
}

function setUp() {
  closed.length = 0;
  windowSaw.length = 0;
  window.addEventListener('keydown', onWindow);
  render(<Screen />);
}

const escape = () =>
  act(() => {
    fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });
  });

describe('the one Escape layer', () => {
  it('with a dialog open over a view, Escape closes the dialog alone and the focus goes back to its opener', () => {
    setUp();
    act(() => screen.getByRole('button', { name: 'Delete' }).focus());
    act(() => fireEvent.click(screen.getByRole('button', { name: 'Delete' })));
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Inside Confirm' }));
    escape();
    expect(closed).toEqual(['dialog']);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByRole('region', { name: 'Editor' })).toBeTruthy();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Delete' }));
    escape();
    expect(closed).toEqual(['dialog', 'view']);
    expect(windowSaw).toEqual([]);
    // With no layer left the press goes on to the window's own Escape.
    act(() => void fireEvent.keyDown(document.body, { key: 'Escape' }));
    expect(windowSaw).toEqual(['Escape']);
  });

  it.each([
    ['inside the field closes the field alone', 'New name', ['field']],
    ['elsewhere in the view passes the field by', 'Delete', ['view']],
    ['on a control that used the key closes nothing', 'Menu', []],
  ] as const)('a press %s', (_name, control, expected) => {
    setUp();
    const target = screen.getByRole(control === 'New name' ? 'textbox' : 'button', { name: control });
    act(() => target.focus());
    escape();
    expect(closed).toEqual(expected);
  });

  it('Ctrl+Escape is left to the system', () => {
    setUp();
    act(() => void fireEvent.keyDown(document.body, { key: 'Escape', ctrlKey: true }));
    expect(closed).toEqual([]);
  });
});
