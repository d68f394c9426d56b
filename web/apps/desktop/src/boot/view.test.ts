import { describe, expect, it } from 'vitest';
import { viewForLabel } from './view';

describe('view for a window label', () => {
  const id = '0b7f4a52-3c1d-4e8f-9a6b-2d5c7e9f1a3b';
  it.each([
    ['tray-panel', { kind: 'trayPanel' }],
    ['main', { kind: 'main' }],
    [`support-${id}`, { kind: 'support', threadId: id }],
    [`support-${id.toUpperCase()}`, { kind: 'main' }],
    [`support-${id.slice(0, -1)}`, { kind: 'main' }],
    [`support-${id}-extra`, { kind: 'main' }],
    [`support-${id}\n`, { kind: 'main' }],
    ['support-', { kind: 'main' }],
    ['', { kind: 'main' }],
  ])('%j', (label, view) => {
    expect(viewForLabel(label)).toEqual(view);
  });
});
