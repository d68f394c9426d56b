// Frames on demand: a wake asks for one animation frame; a frame answers the rate it wants next, and at 0
// the scheduler sleeps until the next wake, so an idle globe costs nothing.

export interface Clock {
  readonly now: () => number; // milliseconds
  readonly requestFrame: (callback: () => void) => number;
  readonly cancelFrame: (handle: number) => void;
  readonly setTimer: (callback: () => void, ms: number) => number;
  readonly clearTimer: (handle: number) => void;
}

export const browserClock: Clock = {
  now: () => performance.now(),
  requestFrame: (callback) => requestAnimationFrame(() => callback()),
  cancelFrame: (handle) => cancelAnimationFrame(handle),
  setTimer: (callback, ms) => window.setTimeout(callback, ms),
  clearTimer: (handle) => window.clearTimeout(handle),
};

export class FrameScheduler {
  private frameHandle: number | null = null;
  private timerHandle: number | null = null;
  private stopped = false;

  constructor(
    private readonly frame: (nowMs: number) => number,
    private readonly clock: Clock = browserClock,
  ) {}

  wake(): void {
    if (this.stopped || this.frameHandle !== null) return;
    if (this.timerHandle !== null) {
      this.clock.clearTimer(this.timerHandle);
      this.timerHandle = null;
    }
    this.frameHandle = this.clock.requestFrame(() => this.run());
  }

  stop(): void {
    this.stopped = true;
    if (this.frameHandle !== null) this.clock.cancelFrame(this.frameHandle);
    if (this.timerHandle !== null) this.clock.clearTimer(this.timerHandle);
    this.frameHandle = this.timerHandle = null;
  }

  private run(): void {
    this.frameHandle = null;
    if (this.stopped) return;
    const started = this.clock.now();
    const rate = this.frame(started);
    if (rate <= 0 || this.stopped) return;
    const wait = 1000 / rate - (this.clock.now() - started) - 16;
    if (wait > 4) {
      this.timerHandle = this.clock.setTimer(() => {
        this.timerHandle = null;
        this.wake();
      }, wait);
    } else this.wake();
  }
}
