// Small clocks of the support session: the send-rate window and the typing announcements.

/** The server's ten seconds plus half a second, so that a message the client admits is never refused for rate. */
export const RATE_WINDOW_MS = 10500;

export class RateWindow {
  private admissions: number[] = [];
  private capacity: number;

  constructor(capacity: number) {
    this.capacity = Math.max(1, capacity);
  }

  setCapacity(capacity: number): void {
    this.capacity = Math.max(1, capacity);
  }

  allows(now: number): boolean {
    while (this.admissions.length > 0 && now - (this.admissions[0] ?? 0) >= RATE_WINDOW_MS) this.admissions.shift();
    if (this.admissions.length >= this.capacity) return false;
    this.admissions.push(now);
    return true;
  }

  nextAllowedAt(now: number): number | null {
    const recent = this.admissions.filter((at) => now - at < RATE_WINDOW_MS);
    if (recent.length < this.capacity) return null;
    return Math.min(...recent) + RATE_WINDOW_MS;
  }

  reset(): void {
    this.admissions = [];
  }
}

export class TypingGate {
  minimumIntervalMs = 400;
  private lastSentAt: number | null = null;
  private announcing = false;
  private remoteUntil: number | null = null;

  shouldAnnounceStart(now: number): boolean {
    if (this.lastSentAt !== null && now - this.lastSentAt < this.minimumIntervalMs) return false;
    this.lastSentAt = now;
    this.announcing = true;
    return true;
  }

  shouldAnnounceStop(): boolean {
    if (!this.announcing) return false;
    this.announcing = false;
    this.lastSentAt = null;
    return true;
  }

  get isAnnouncing(): boolean {
    return this.announcing;
  }

  note(state: 'start' | 'stop', until: number): void {
    this.remoteUntil = state === 'start' ? until : null;
  }

  isRemoteTyping(now: number): boolean {
    return this.remoteUntil !== null && now < this.remoteUntil;
  }

  remoteExpiryAt(now: number): number | null {
    return this.remoteUntil !== null && this.remoteUntil > now ? this.remoteUntil : null;
  }

  reset(): void {
    this.lastSentAt = null;
    this.announcing = false;
    this.remoteUntil = null;
  }
}
