import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { createRef, useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderWithTexts } from '../../../test/texts-render';
import { Button } from './buttons';
import { ListRow, ListRows, Segmented, ToggleRow } from './controls';
import { SecretField, TextField, type SecretFieldHandle } from './fields';
import { Menu } from './menu';

afterEach(cleanup);

describe('Segmented', () => {
  function Choice({ initial, disabledValue }: { initial: string; disabledValue?: string }) {
    const [value, setValue] = useState(initial);
    return (
      <Segmented
        testId="mode"
        label="Mode"
        value={value}
        onChange={setValue}
        options={['a', 'b', 'c', 'd'].map((option) => ({ value: option, label: option, disabled: option === disabledValue }))}
      />
    );
  }

  it.each([
    // Four options of 60 px content need 4 × 84 px and the group's 6: side by side in 400 px, stacked in 300 px.
    [400, false],
    [300, true],
  ])('in a group %i px wide, options of 60 px stack: %s', (width, stacked) => {
    const scroll = vi.spyOn(HTMLElement.prototype, 'scrollWidth', 'get').mockReturnValue(60);
    const client = vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(width);
    try {
      renderWithTexts(<Choice initial="a" />);
      expect(screen.getByTestId('mode').hasAttribute('data-stacked')).toBe(stacked);
    } finally {
      scroll.mockRestore();
      client.mockRestore();
    }
  });

  it.each([
    ['a', 'ArrowRight', 'b'],
    ['a', 'ArrowDown', 'b'],
    ['a', 'ArrowLeft', 'd'],
    ['d', 'ArrowRight', 'a'],
    ['c', 'ArrowUp', 'b'],
    ['c', 'Home', 'a'],
    ['b', 'End', 'd'],
    ['b', 'x', 'b'],
  ])('from %s, %s selects %s and moves the focus there', (initial, key, expected) => {
    renderWithTexts(<Choice initial={initial} />);
    fireEvent.keyDown(screen.getByTestId(`mode.${initial}`), { key });
    const selected = screen.getByTestId(`mode.${expected}`);
    expect(selected.getAttribute('aria-checked')).toBe('true');
    expect(selected.tabIndex).toBe(0);
    expect(document.activeElement).toBe(expected === initial ? document.body : selected);
  });

  it('skips a disabled option', () => {
    renderWithTexts(<Choice initial="a" disabledValue="b" />);
    fireEvent.keyDown(screen.getByTestId('mode.a'), { key: 'ArrowRight' });
    expect(screen.getByTestId('mode.c').getAttribute('aria-checked')).toBe('true');
  });
});

describe('pressable controls', () => {
  it('a disabled button, switch or row does nothing', () => {
    const press = vi.fn();
    const toggle = vi.fn();
    renderWithTexts(
      <>
        <Button testId="go" disabled onClick={press}>
          Go
        </Button>
        <ToggleRow testId="switch" title="Switch" checked={false} onChange={toggle} disabled />
        <ListRow testId="row" title="Row" onPress={press} disabled />
      </>,
    );
    fireEvent.click(screen.getByTestId('go'));
    fireEvent.click(screen.getByTestId('switch'));
    fireEvent.click(screen.getByTestId('row'));
    fireEvent.keyDown(screen.getByTestId('row'), { key: 'Enter' });
    expect(press).not.toHaveBeenCalled();
    expect(toggle).not.toHaveBeenCalled();
    expect((screen.getByRole('button', { name: 'Row' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('an interactive row is a button beside its trailing controls, not around them', () => {
    const press = vi.fn();
    const toggle = vi.fn();
    renderWithTexts(
      <ListRows label="Servers">
        <ListRow
          testId="row"
          title="Row"
          detail="Detail"
          onPress={press}
          trailing={<ToggleRow testId="inner" title="Auto" checked={false} onChange={toggle} />}
        />
        <ListRow title="Plain" />
      </ListRows>,
    );
    const list = screen.getByRole('list', { name: 'Servers' });
    expect(within(list).getAllByRole('listitem')).toHaveLength(2);
    const row = screen.getByRole('button', { name: 'Row Detail' });
    const inner = screen.getByRole('switch', { name: 'Auto' });
    expect(row.contains(inner)).toBe(false);
    expect(inner.closest('[role="button"], button')).toBeNull();
    fireEvent.click(inner);
    expect(toggle).toHaveBeenCalledWith(true);
    expect(press).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText('Row'));
    expect(press).toHaveBeenCalledTimes(1);
  });

  it('a switch reports its new state', () => {
    const toggle = vi.fn();
    renderWithTexts(<ToggleRow testId="switch" title="Switch" checked={false} onChange={toggle} />);
    fireEvent.click(screen.getByTestId('switch'));
    expect(toggle).toHaveBeenCalledWith(true);
    expect(screen.getByRole('switch')).toBe(screen.getByTestId('switch'));
  });
});

describe('fields', () => {
  it('Enter submits a text field', () => {
    const submit = vi.fn();
    renderWithTexts(<TextField testId="name" label="Name" value="x" onChange={() => undefined} onSubmit={submit} />);
    fireEvent.keyDown(screen.getByTestId('name'), { key: 'Enter' });
    fireEvent.keyDown(screen.getByTestId('name'), { key: 'a' });
    expect(submit).toHaveBeenCalledTimes(1);
  });

  it('a secret field hands its value out once and keeps it nowhere else', () => {
    const handle = createRef<SecretFieldHandle>();
    const filled = vi.fn();
    renderWithTexts(<SecretField ref={handle} testId="password" label="Password" onFilledChange={filled} />);
    const input = screen.getByTestId('password') as HTMLInputElement;
    expect(input.type).toBe('password');
    fireEvent.input(input, { target: { value: 'hunter2' } });
    expect(handle.current!.filled()).toBe(true);
    fireEvent.click(screen.getByTestId('password.reveal'));
    expect(input.type).toBe('text');

    expect(handle.current!.take()).toBe('hunter2');
    expect(input.value).toBe('');
    expect(handle.current!.filled()).toBe(false);
    expect(handle.current!.take()).toBe('');
    expect(filled.mock.calls).toEqual([[true], [false]]);
    expect(document.body.innerHTML).not.toContain('hunter2');
  });
});

describe('Menu', () => {
  function Harness({ onPick }: { onPick: (id: string) => void }) {
    const anchor = createRef<HTMLButtonElement>();
    const [open, setOpen] = useState(false);
    return (
      <>
        <button ref={anchor} data-testid="trigger" onClick={() => setOpen(true)}>
          Open
        </button>
        <button data-testid="elsewhere">Elsewhere</button>
        <Menu
          testId="menu"
          open={open}
          anchor={anchor}
          onClose={() => setOpen(false)}
          items={[
            { kind: 'section', id: 's', label: 'Sort' },
            { kind: 'radio', id: 'name', label: 'Name', onSelect: () => onPick('name') },
            { kind: 'radio', id: 'ping', label: 'Ping', checked: true, onSelect: () => onPick('ping') },
            { kind: 'divider', id: 'd' },
            { kind: 'command', id: 'reset', label: 'Reset', disabled: true, onSelect: () => onPick('reset') },
          ]}
        />
      </>
    );
  }

  it('focuses the checked item on opening, and choosing closes it and returns the focus', () => {
    const pick = vi.fn();
    renderWithTexts(<Harness onPick={pick} />);
    fireEvent.click(screen.getByTestId('trigger'));
    expect(document.activeElement).toBe(screen.getByTestId('menu.ping'));
    fireEvent.keyDown(screen.getByTestId('menu.ping'), { key: 'ArrowDown' });
    expect(document.activeElement).toBe(screen.getByTestId('menu.name'));
    fireEvent.click(screen.getByTestId('menu.name'));
    expect(pick).toHaveBeenCalledWith('name');
    expect(screen.queryByTestId('menu')).toBeNull();
    expect(document.activeElement).toBe(screen.getByTestId('trigger'));
  });

  it('focuses its first item only once placed and shown, as a browser focuses nothing hidden', () => {
    const seen: string[] = [];
    const onFocus = (event: FocusEvent) => {
      const menu = (event.target as HTMLElement).closest<HTMLElement>('[role="menu"]');
      if (menu) seen.push(menu.style.visibility);
    };
    document.addEventListener('focusin', onFocus);
    renderWithTexts(<Harness onPick={() => undefined} />);
    fireEvent.click(screen.getByTestId('trigger'));
    fireEvent.keyDown(screen.getByTestId('menu.ping'), { key: 'Escape' });
    fireEvent.click(screen.getByTestId('trigger'));
    document.removeEventListener('focusin', onFocus);
    expect(seen).toEqual(['visible', 'visible']);
  });

  it('closes on a press outside and on Escape', () => {
    renderWithTexts(<Harness onPick={() => undefined} />);
    fireEvent.click(screen.getByTestId('trigger'));
    fireEvent.pointerDown(screen.getByTestId('menu.name'));
    expect(screen.getByTestId('menu')).toBeTruthy();
    act(() => {
      fireEvent.pointerDown(screen.getByTestId('elsewhere'));
    });
    expect(screen.queryByTestId('menu')).toBeNull();
    fireEvent.click(screen.getByTestId('trigger'));
    fireEvent.keyDown(screen.getByTestId('menu.ping'), { key: 'Escape' });
    expect(screen.queryByTestId('menu')).toBeNull();
  });
});
