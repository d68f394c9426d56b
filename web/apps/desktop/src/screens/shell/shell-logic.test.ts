import { describe, expect, it } from 'vitest';
import { stateWith } from '../../../test/store-harness';
import { followRoute } from './back-stacks';
import { interfacePhase, windowLayout } from './interface-phase';
import { shortcutFor, type KeyPress } from './shortcuts';

describe('the interface phase', () => {
  it.each([
    ['before the start-up completed', stateWith({}), 'bootstrap'],
    [
      'maintenance, even before the session',
      stateWith({ bootstrap: { completed: true, maintenance: { code: 'maintenance', message: null, untilUnixMs: null } } }),
      'main',
    ],
    ['while the session loads', stateWith({ bootstrap: { completed: true } }), 'bootstrap'],
    ['signed out', stateWith({ bootstrap: { completed: true }, session: { phase: { kind: 'content' } } }), 'authentication'],
    ['a guest', stateWith({ bootstrap: { completed: true }, session: { phase: { kind: 'content' } }, auth: { access: 'guest' } }), 'main'],
    [
      'a guest who asked to sign in',
      stateWith({ bootstrap: { completed: true }, session: { phase: { kind: 'content' } }, auth: { access: 'guest', presented: true } }),
      'authentication',
    ],
    ['signed in', stateWith({ bootstrap: { completed: true }, session: { phase: { kind: 'content' }, isAuthenticated: true } }), 'main'],
  ])('%s', (_name, state, phase) => {
    expect(interfacePhase(state)).toBe(phase);
  });

  it.each([
    [819, { mode: 'phone', inspector: null }],
    [820, { mode: 'wide', inspector: null }],
    [1179, { mode: 'wide', inspector: null }],
    [1180, { mode: 'wide', inspector: 360 }],
  ])('a window %i pixels wide', (width, layout) => {
    expect(windowLayout(width)).toEqual(layout);
  });
});

describe('the settings history', () => {
  it('opens A, then B, and goes back to A and then to the hub', () => {
    let history = followRoute([], 'hub', 'privacy');
    history = followRoute(history, 'privacy', 'journal');
    expect(history).toEqual(['privacy']);
    history = followRoute(history, 'journal', 'privacy');
    expect(history).toEqual([]);
    expect(followRoute(['a', 'b'], 'c', 'hub')).toEqual([]);
    expect(followRoute(['a'], 'b', 'b')).toEqual(['a']);
  });
});

describe('the window shortcuts', () => {
  const press = (key: string, patch: Partial<KeyPress> = {}): KeyPress => ({ key, code: '', ctrlKey: true, altKey: false, ...patch });
  const open = { confirmationOpen: false, contentReachable: true, typing: false };
  it.each<[string, KeyPress, Partial<typeof open>, unknown]>([
    ['Ctrl+1 selects home', press('1', { code: 'Digit1' }), {}, { kind: 'selectTab', tab: 'home' }],
    ['Ctrl+1 on the numeric pad selects home', press('End', { code: 'Numpad1' }), {}, { kind: 'selectTab', tab: 'home' }],
    ['Ctrl+Alt+1 does nothing', press('1', { code: 'Digit1', altKey: true }), {}, null],
    ['Ctrl+5 selects settings', press('5', { code: 'Digit5' }), {}, { kind: 'selectTab', tab: 'settings' }],
    ['Ctrl+, selects settings', press(','), {}, { kind: 'selectTab', tab: 'settings' }],
    ['Ctrl+F while typing is the text’s', press('f'), { typing: true }, null],
    ['Ctrl+L opens the picker even while typing', press('l'), { typing: true }, { kind: 'openPicker' }],
    ['Escape with a confirmation open is the dialog’s', press('Escape', { ctrlKey: false }), { confirmationOpen: true }, null],
    ['Ctrl+Q quits with a confirmation open', press('q'), { confirmationOpen: true }, { kind: 'quit' }],
    ['tabs do not switch behind a gate', press('2', { code: 'Digit2' }), { contentReachable: false }, null],
  ])('%s', (_name, key, context, expected) => {
    expect(shortcutFor(key, { ...open, ...context })).toEqual(expected);
  });
});
