import { describe, expect, it, vi } from 'vitest';
import { ProgramIconCache } from './program-icons';

describe('program icons', () => {
  it('asks each name once while fresh: again after 5 s without an icon, after 5 min with one; only images count', async () => {
    let now = 0;
    const asked: string[][] = [];
    const cache = new ProgramIconCache(
      async (names) => {
        asked.push(names);
        return [
          { name: 'code.exe', dataUrl: 'data:image/png;base64,AAAA' },
          { name: 'evil.exe', dataUrl: 'javascript:alert(1)' },
        ];
      },
      () => now,
    );
    vi.useFakeTimers();
    try {
      cache.request([' Code.exe', 'evil.exe', 'code.exe'], false);
      await vi.waitFor(() => expect(cache.icon('CODE.EXE')).toBe('data:image/png;base64,AAAA'));
      expect(asked).toEqual([['code.exe', 'evil.exe']]);
      expect(cache.icon('evil.exe')).toBeNull();
      now = 4_999;
      cache.request(['code.exe', 'evil.exe'], false);
      now = 5_000;
      cache.request(['code.exe', 'evil.exe'], false);
      now = 300_000;
      cache.request(['code.exe'], false);
      await Promise.resolve();
      expect(asked).toEqual([['code.exe', 'evil.exe'], ['evil.exe'], ['code.exe']]);
    } finally {
      vi.useRealTimers();
    }
  });

  it('wakes its views once when an entry goes stale, though no view asks for that name again', async () => {
    vi.useFakeTimers();
    try {
      // The picker's programs stay in the cache after it closes; the editor behind it still listens.
      const cache = new ProgramIconCache(
        async (names) => names.filter((name) => name === 'code.exe').map((name) => ({ name, dataUrl: 'data:image/png;base64,AAAA' })),
        () => Date.now(),
      );
      let wakes = 0;
      const stop = cache.subscribe(() => {
        wakes += 1;
      });
      cache.request(['code.exe', 'closed-picker.exe'], false);
      await vi.advanceTimersByTimeAsync(0);
      expect(wakes).toBe(1);
      await vi.advanceTimersByTimeAsync(5_000);
      expect(wakes).toBe(2);
      await vi.advanceTimersByTimeAsync(60_000);
      expect(wakes).toBe(2);
      await vi.advanceTimersByTimeAsync(240_000);
      expect(wakes).toBe(3);
      stop();
    } finally {
      vi.useRealTimers();
    }
  });
});
