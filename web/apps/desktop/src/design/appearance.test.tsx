import { act, cleanup, render, screen } from '@testing-library/react';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { applyAppearance, resolveAppearance, useDocumentTheme, useReducedMotion, type ThemeSetting } from './appearance';
import { tokensCss } from '../../scripts/tokens-css';
import { durations } from './tokens';

afterEach(() => {
  cleanup();
  document.documentElement.removeAttribute('data-theme');
  document.documentElement.removeAttribute('data-motion');
});

describe('theme and motion choice', () => {
  it.each([
    ['system', false, true, false, 'dark', false],
    ['system', false, false, false, 'light', false],
    ['light', false, true, false, 'light', false],
    ['dark', false, false, false, 'dark', false],
    ['system', true, false, false, 'light', true],
    ['dark', false, false, true, 'dark', true],
  ] as const)(
    'setting %s, stillness %s, system dark %s, system reduced %s → %s, reduced %s',
    (theme, stillness, prefersDark, prefersReducedMotion, expectedTheme, reduced) => {
      expect(resolveAppearance({ theme: theme as ThemeSetting, stillness }, { prefersDark, prefersReducedMotion })).toEqual({
        theme: expectedTheme,
        reducedMotion: reduced,
      });
    },
  );

  it('writes the document attributes only when they change', () => {
    const root = document.documentElement;
    const set = vi.spyOn(root, 'setAttribute');
    const remove = vi.spyOn(root, 'removeAttribute');
    applyAppearance(root, { theme: 'dark', reducedMotion: true });
    applyAppearance(root, { theme: 'dark', reducedMotion: true });
    expect(set.mock.calls.filter(([name]) => name.startsWith('data-'))).toEqual([
      ['data-theme', 'dark'],
      ['data-motion', 'reduced'],
    ]);
    expect(root.style.colorScheme).toBe('dark');
    applyAppearance(root, { theme: 'light', reducedMotion: false });
    applyAppearance(root, { theme: 'light', reducedMotion: false });
    expect(root.getAttribute('data-theme')).toBe('light');
    expect(root.hasAttribute('data-motion')).toBe(false);
    expect(remove.mock.calls).toEqual([['data-motion']]);
  });
});

describe('attribute readers', () => {
  function Reader({ id }: { id: string }) {
    return <span data-testid={id}>{`${useDocumentTheme()} ${useReducedMotion() ? 'still' : 'moving'}`}</span>;
  }

  it('re-render on a change of attribute through one observer that lives as long as its readers', async () => {
    // The observers the module makes, watched from outside: how many it started and how many still run.
    const Native = globalThis.MutationObserver;
    const running = new Set<MutationObserver>();
    let started = 0;
    class Watched extends Native {
      constructor(callback: MutationCallback) {
        super(callback);
        started += 1;
      }
      override observe(target: Node, options?: MutationObserverInit) {
        running.add(this);
        super.observe(target, options);
      }
      override disconnect() {
        running.delete(this);
        super.disconnect();
      }
    }
    vi.stubGlobal('MutationObserver', Watched);
    try {
      const first = render(<Reader id="a" />);
      const second = render(<Reader id="b" />);
      expect([started, running.size]).toEqual([1, 1]);
      expect(screen.getByTestId('a').textContent).toBe('light moving');

      await act(async () => applyAppearance(document.documentElement, { theme: 'dark', reducedMotion: true }));
      expect(screen.getByTestId('a').textContent).toBe('dark still');
      expect(screen.getByTestId('b').textContent).toBe('dark still');

      first.unmount();
      expect(running.size).toBe(1);
      second.unmount();
      expect(running.size).toBe(0);
      // A new reader starts a new one.
      render(<Reader id="c" />).unmount();
      expect([started, running.size]).toEqual([2, 0]);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});

describe('token style sheet', () => {
  const css = readFileSync(resolve(__dirname, 'tokens.css'), 'utf8');

  it('is the one written from the token tables', () => {
    expect(css).toBe(tokensCss());
  });

  it('follows the document attributes: dark colours for a dark system, zero durations under stillness', () => {
    const style = document.createElement('style');
    style.textContent = css;
    document.head.append(style);
    try {
      const root = document.documentElement;
      const read = (name: string) => getComputedStyle(root).getPropertyValue(name).trim();
      applyAppearance(root, resolveAppearance({ theme: 'system', stillness: false }, { prefersDark: false, prefersReducedMotion: false }));
      expect(read('--ov-accent')).toBe('#111113');
      expect(read('--ov-motion-fast')).toBe('0.18s');

      applyAppearance(root, resolveAppearance({ theme: 'system', stillness: true }, { prefersDark: true, prefersReducedMotion: false }));
      expect(read('--ov-accent')).toBe('#1effaa');
      for (const name of Object.keys(durations)) expect(read(`--ov-motion-${name}`), name).toBe('0s');
    } finally {
      style.remove();
    }
  });

  it('gives every colour a value in both themes', () => {
    const light = /:root,\n\[data-theme="light"\] \{([^}]*)\}/.exec(css)![1]!;
    const dark = /\[data-theme="dark"\] \{([^}]*)\}/.exec(css)![1]!;
    const names = (block: string) => [...block.matchAll(/(--ov-[a-z0-9-]+): #[0-9a-f]{3,8};/g)].map((match) => match[1]);
    expect(names(light)).toHaveLength(145);
    expect(names(dark)).toEqual(names(light));
  });
});
