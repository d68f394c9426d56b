import { afterEach, describe, expect, it } from 'vitest';
import { followDragRegions, guardContextMenu, trackInputModality } from './document-guards';
import { watchWindow } from './watch-window';
import type { Action } from '../store/types';

const removers: (() => void)[] = [];
afterEach(() => {
  while (removers.length) removers.pop()!();
  document.body.innerHTML = '';
  document.getSelection()?.removeAllRanges();
});

function rightClick(target: Element): boolean {
  const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
  target.dispatchEvent(event);
  return event.defaultPrevented;
}

describe('context-menu guard', () => {
  it('keeps the menu only for editable places and selected text', () => {
    removers.push(guardContextMenu(document));
    document.body.innerHTML = `
      <div id="plain"><span id="inner">text</span></div>
      <label><input id="input"></label>
      <textarea id="area"></textarea>
      <div contenteditable="true"><b id="editable">x</b></div>
      <div contenteditable="false"><b id="locked">x</b></div>
      <p id="selected">chosen words</p>`;
    const byId = (id: string) => document.getElementById(id)!;
    expect(rightClick(byId('inner'))).toBe(true);
    expect(rightClick(byId('input'))).toBe(false);
    expect(rightClick(byId('area'))).toBe(false);
    expect(rightClick(byId('editable'))).toBe(false);
    expect(rightClick(byId('locked'))).toBe(true);
    expect(rightClick(byId('selected'))).toBe(true);
    const range = document.createRange();
    range.selectNodeContents(byId('selected'));
    document.getSelection()!.addRange(range);
    expect(rightClick(byId('selected'))).toBe(false);
    expect(rightClick(byId('inner'))).toBe(true);
    expect(rightClick(document.body)).toBe(true);
    const part = document.createRange();
    part.setStart(byId('inner').firstChild!, 1);
    part.setEnd(byId('inner').firstChild!, 3);
    document.getSelection()!.removeAllRanges();
    document.getSelection()!.addRange(part);
    expect(rightClick(byId('inner'))).toBe(false);
    expect(rightClick(byId('plain'))).toBe(true);
  });
});

describe('input modality', () => {
  it('follows navigation keys and pointer presses', () => {
    removers.push(trackInputModality(document));
    const root = document.documentElement;
    expect(root.getAttribute('data-modality')).toBe('pointer');
    document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'a', bubbles: true }));
    expect(root.getAttribute('data-modality')).toBe('pointer');
    document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Tab', bubbles: true }));
    expect(root.getAttribute('data-modality')).toBe('keyboard');
    document.body.dispatchEvent(new Event('pointerdown', { bubbles: true }));
    expect(root.getAttribute('data-modality')).toBe('pointer');
  });
});

describe('window watcher', () => {
  it('reports the focus and asks for the maximized state at once, then focus, visibility and size changes, until removed', () => {
    const actions: Action[] = [];
    const remove = watchWindow({ dispatch: (action) => actions.push(action) });
    window.dispatchEvent(new Event('blur'));
    document.dispatchEvent(new Event('visibilitychange'));
    window.dispatchEvent(new Event('resize'));
    remove();
    window.dispatchEvent(new Event('focus'));
    window.dispatchEvent(new Event('resize'));
    expect(actions).toEqual([
      { type: 'shell.windowFocusChanged', focused: document.hasFocus() },
      { type: 'shell.windowMaximizedRefreshRequested' },
      { type: 'shell.windowFocusChanged', focused: false },
      { type: 'shell.windowVisibilityChanged', visible: document.visibilityState === 'visible' },
      { type: 'shell.windowMaximizedRefreshRequested' },
    ]);
  });
});

describe('drag regions', () => {
  function setUp() {
    const calls: string[] = [];
    removers.push(
      followDragRegions(document, {
        windowStartDragging: async () => void calls.push('start_dragging'),
        windowInternalToggleMaximize: async () => void calls.push('internal_toggle_maximize'),
      }),
    );
    document.body.innerHTML = `
      <header data-drag-region="true">
        <span id="mark"><svg id="glyph"></svg></span>
        <button id="name"><span id="label">Ortavo</span></button>
        <div role="switch" tabindex="0" id="toggle"></div>
        <div data-drag-region="false"><span id="still">x</span></div>
      </header>
      <main><p id="content">text</p></main>`;
    return calls;
  }

  it.each([
    ['a plain part of the region', 'mark', 0, 1, ['start_dragging']],
    ['a drawing inside the region', 'glyph', 0, 1, ['start_dragging']],
    ['a double click on the region', 'mark', 0, 2, ['internal_toggle_maximize']],
    ['the secondary button', 'mark', 2, 1, []],
    ['a button inside the region', 'label', 0, 1, []],
    ['a switch inside the region', 'toggle', 0, 1, []],
    ['a part marked not to drag', 'still', 0, 1, []],
    ['content outside any region', 'content', 0, 1, []],
  ])('a press on %s', (_, id, button, detail, expected) => {
    const calls = setUp();
    const event = new MouseEvent('mousedown', { bubbles: true, cancelable: true, button, detail });
    document.getElementById(id)!.dispatchEvent(event);
    expect(calls).toEqual(expected);
    expect(event.defaultPrevented).toBe(expected.length > 0);
  });
});
