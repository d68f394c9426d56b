import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { renderWithTexts } from '../../../test/texts-render';
import { CopyButton, RefreshButton } from './buttons';
import { LaunchReveal, LAUNCH_REVEAL_SEEN_KEY } from './launch-reveal';
import { NoticeStack, type NoticeView } from './notices';
import { ConnectedDuration } from './time';
import { Toast, type ToastView } from './toast';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const advance = (ms: number) => act(() => vi.advanceTimersByTime(ms));

function notice(id: string, dismiss: () => void = vi.fn(), extra: Partial<NoticeView> = {}): NoticeView {
  return { id, tone: 'info', title: `Notice ${id}`, dismiss, ...extra };
}

describe('NoticeStack', () => {
  it('shows the first three; a fourth waits for a place', () => {
    const notices = ['1', '2', '3', '4'].map((id) => notice(id));
    const { rerender } = renderWithTexts(<NoticeStack notices={notices} />);
    expect(screen.queryByTestId('notice.4')).toBeNull();
    rerender(<NoticeStack notices={notices.slice(1)} />);
    expect(screen.getByTestId('notice.4')).toBeTruthy();
  });

  it('dismisses after the lifetime, not while held, and restarts when raised again', () => {
    const dismiss = vi.fn();
    const { rerender } = renderWithTexts(<NoticeStack notices={[notice('a', dismiss, { raise: 1 })]} />);
    advance(9_000);
    rerender(<NoticeStack notices={[notice('a', dismiss, { raise: 2 })]} />);
    advance(9_000);
    expect(dismiss).not.toHaveBeenCalled();

    fireEvent.pointerEnter(screen.getByTestId('notice.a').parentElement!);
    advance(20_000);
    expect(dismiss).not.toHaveBeenCalled();
    fireEvent.pointerLeave(screen.getByTestId('notice.a').parentElement!);
    rerender(<NoticeStack notices={[notice('a', dismiss, { raise: 2 })]} paused />);
    advance(20_000);
    expect(dismiss).not.toHaveBeenCalled();
    rerender(<NoticeStack notices={[notice('a', dismiss, { raise: 2 })]} />);
    advance(10_000);
    expect(dismiss).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['zero', 0],
    ['infinite', Infinity],
    ['null', null],
  ])('never expires with a %s lifetime', (_, lifetime) => {
    const dismiss = vi.fn();
    renderWithTexts(<NoticeStack notices={[notice('a', dismiss, { lifetime })]} />);
    advance(60_000);
    expect(dismiss).not.toHaveBeenCalled();
  });

  it('holds while the focus is inside, and a drag up of more than 30px dismisses', () => {
    const dismiss = vi.fn();
    const perform = vi.fn();
    renderWithTexts(<NoticeStack notices={[notice('a', dismiss, { action: { title: 'Retry', perform } })]} />);
    act(() => screen.getByTestId('notice.a.action').focus());
    advance(30_000);
    expect(dismiss).not.toHaveBeenCalled();
    fireEvent.click(screen.getByTestId('notice.a.action'));
    expect(perform).toHaveBeenCalled();

    const chip = screen.getByTestId('notice.a');
    fireEvent.pointerDown(chip, { clientY: 100 });
    fireEvent.pointerUp(chip, { clientY: 71 });
    expect(dismiss).not.toHaveBeenCalled();
    fireEvent.pointerDown(chip, { clientY: 100 });
    fireEvent.pointerUp(chip, { clientY: 69 });
    expect(dismiss).toHaveBeenCalledTimes(1);
  });
});

describe('NoticeStack focus hold', () => {
  function Stack() {
    const [ids, setIds] = useState(['a', 'b']);
    const views = ids.map((id) => notice(id, () => setIds((current) => current.filter((other) => other !== id))));
    return <NoticeStack notices={views} />;
  }

  it('lets go when the focused notice is removed, so the others expire again', async () => {
    renderWithTexts(<Stack />);
    const dismissA = within(screen.getByTestId('notice.a')).getByRole('button', { name: 'Dismiss' });
    act(() => dismissA.focus());
    // A removed element gets no focusout in the real web view, so none is sent here either.
    await act(async () => fireEvent.click(dismissA));
    expect(screen.queryByText('Notice a')).toBeNull();
    advance(10_000);
    expect(screen.queryByText('Notice b')).toBeNull();
  });
});

describe('Toast', () => {
  const toast = (id: number): ToastView => ({ id, message: `Toast ${id}`, icon: 'checkmark.circle.fill' });

  it('expires 2 s after it was shown; another toast restarts the time', () => {
    const expire = vi.fn();
    const { rerender } = renderWithTexts(<Toast toast={toast(1)} onExpire={expire} />);
    advance(1_500);
    rerender(<Toast toast={toast(2)} onExpire={expire} />);
    advance(1_500);
    expect(expire).not.toHaveBeenCalled();
    expect(screen.getByTestId('toast.2').textContent).toBe('Toast 2');
    advance(500);
    expect(expire).toHaveBeenCalledWith(2);
    expect(expire).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['with motion', false, 180],
    ['under reduced motion', true, 0],
  ])('lets the previous toast go out over the fast duration %s', (_, reduced, exit) => {
    if (reduced) document.documentElement.setAttribute('data-motion', 'reduced');
    const { rerender, container } = renderWithTexts(<Toast toast={toast(1)} onExpire={() => undefined} />);
    rerender(<Toast toast={null} onExpire={() => undefined} />);
    const leaving = () => container.querySelector('.ov-toast__capsule--leaving');
    expect(leaving() !== null).toBe(exit > 0);
    advance(exit);
    expect(leaving()).toBeNull();
    document.documentElement.removeAttribute('data-motion');
  });
});

describe('CopyButton', () => {
  it('shows the copied state for 2 s after a successful copy only', async () => {
    const write = vi.fn().mockRejectedValueOnce(new Error('denied')).mockResolvedValue(undefined);
    renderWithTexts(<CopyButton testId="copy" text="secret-link" write={write} />);
    const button = screen.getByTestId('copy');
    await act(async () => fireEvent.click(button));
    expect(button.hasAttribute('data-copied')).toBe(false);

    await act(async () => fireEvent.click(button));
    expect(write).toHaveBeenLastCalledWith('secret-link', 'standard');
    expect(button.textContent).toBe('Copied');
    advance(1_999);
    expect(button.hasAttribute('data-copied')).toBe(true);
    advance(1);
    expect(button.textContent).toBe('Copy');
  });
});

describe('RefreshButton', () => {
  it('spins for at least 800 ms and ignores presses meanwhile', async () => {
    const refresh = vi.fn().mockResolvedValue(undefined);
    renderWithTexts(<RefreshButton testId="refresh" onRefresh={refresh} />);
    const button = screen.getByTestId('refresh');
    await act(async () => fireEvent.click(button));
    await act(async () => fireEvent.click(button));
    expect(refresh).toHaveBeenCalledTimes(1);
    await act(async () => vi.advanceTimersByTime(799));
    expect(button.hasAttribute('data-spinning')).toBe(true);
    await act(async () => vi.advanceTimersByTime(1));
    expect(button.hasAttribute('data-spinning')).toBe(false);
  });

  it('refuses presses while rate-limited and counts the seconds down', async () => {
    let now = 10_000;
    const refresh = vi.fn();
    renderWithTexts(<RefreshButton testId="refresh" onRefresh={refresh} limitedUntil={12_500} now={() => now} />);
    const button = screen.getByTestId('refresh') as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    expect(button.textContent).toBe('3 s');
    now = 11_000;
    advance(1_000);
    expect(button.textContent).toBe('2 s');
    now = 12_500;
    advance(1_000);
    expect(button.disabled).toBe(false);
    await act(async () => fireEvent.click(button));
    expect(refresh).toHaveBeenCalledTimes(1);
  });
});

describe('ConnectedDuration', () => {
  // The clock connected at 0; the page shows it from 300 on. `at` moves the time to a moment.
  function clock() {
    vi.setSystemTime(300);
    const view = renderWithTexts(<ConnectedDuration since={0} />);
    return {
      at: (moment: number) => advance(moment - Date.now()),
      beat: (moment: number) => view.rerender(<ConnectedDuration since={0} beat={moment} />),
      shown: () => view.container.textContent,
    };
  }

  it('moves with the beat: between two beats it shows the same second', () => {
    const { at, beat, shown } = clock();
    for (const [moment, text] of [
      [800, '0:00'],
      [1_800, '0:01'],
      [2_800, '0:02'],
    ] as const) {
      at(moment);
      beat(moment);
      expect(shown()).toBe(text);
      at(moment + 900);
      expect(shown()).toBe(text);
    }
  });

  it('ticks by itself on the second while no beat comes, and once the beats stop', () => {
    const { at, beat, shown } = clock();
    at(999);
    expect(shown()).toBe('0:00');
    at(1_000);
    expect(shown()).toBe('0:01');
    at(2_000);
    expect(shown()).toBe('0:02');
    at(2_800);
    beat(2_800);
    at(4_050);
    expect(shown()).toBe('0:04');
    at(5_000);
    expect(shown()).toBe('0:05');
  });
});

describe('LaunchReveal', () => {
  function memoryStorage(initial: Record<string, string> = {}) {
    const values = new Map(Object.entries(initial));
    return {
      getItem: (key: string) => values.get(key) ?? null,
      setItem: (key: string, value: string) => void values.set(key, value),
      values,
    };
  }

  it('shows once per install, ends on a key press and records that it was seen', () => {
    const storage = memoryStorage();
    const done = vi.fn();
    const first = renderWithTexts(<LaunchReveal storage={storage} onDone={done} />);
    expect(screen.getByTestId('launch-reveal')).toBeTruthy();
    fireEvent.keyDown(document, { key: 'a' });
    expect(screen.getByTestId('launch-reveal').getAttribute('data-phase')).toBe('fading');
    advance(500);
    expect(screen.queryByTestId('launch-reveal')).toBeNull();
    expect(done).toHaveBeenCalledTimes(1);
    expect(storage.values.get(LAUNCH_REVEAL_SEEN_KEY)).toBe('1');
    first.unmount();

    renderWithTexts(<LaunchReveal storage={storage} />);
    expect(screen.queryByTestId('launch-reveal')).toBeNull();
  });

  it('shows every time under the other policy, ending by itself after 5.6 s', () => {
    const storage = memoryStorage({ [LAUNCH_REVEAL_SEEN_KEY]: '1' });
    renderWithTexts(<LaunchReveal storage={storage} policy="everyTime" />);
    advance(5_599);
    expect(screen.getByTestId('launch-reveal').getAttribute('data-phase')).toBe('showing');
    advance(1);
    expect(screen.getByTestId('launch-reveal').getAttribute('data-phase')).toBe('fading');
  });
});
