import type { HostAdapter } from '../../host/adapter';
import { programIconKey as normalise, type ProgramIcons } from '../slices/split-tunnel';

export const ICON_FRESH_MS = 300_000;
export const NO_ICON_FRESH_MS = 5_000;
export const REMEMBER_RETRY_MS = 5_000;
const GROUP = 256;

interface Entry {
  readonly icon: string | null;
  readonly at: number;
}

/**
 * The program icons of one store's host: each name asked once while its entry is fresh, answers kept only
 * when they are images, and the views told when an answer arrives or an entry goes stale.
 */
export class ProgramIconCache {
  private readonly entries = new Map<string, Entry>();
  private readonly remembered = new Set<string>();
  private readonly lastRemember = new Map<string, number>();
  private readonly inFlight = new Set<string>();
  private readonly views = new Set<() => void>();
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly appIcons: HostAdapter['appIcons'],
    private readonly now: () => number = Date.now,
  ) {}

  icon(name: string): string | null {
    return this.entries.get(normalise(name))?.icon ?? null;
  }

  /** Every icon known, by normalised name: what the views show. */
  icons(): ProgramIcons {
    const icons: Record<string, string> = {};
    for (const [name, entry] of this.entries) if (entry.icon !== null) icons[name] = entry.icon;
    return icons;
  }

  subscribe(view: () => void): () => void {
    this.views.add(view);
    return () => {
      this.views.delete(view);
      if (this.views.size === 0 && this.timer !== null) {
        clearTimeout(this.timer);
        this.timer = null;
      }
    };
  }

  private fresh(name: string, now: number): boolean {
    const entry = this.entries.get(name);
    return entry !== undefined && now - entry.at < (entry.icon ? ICON_FRESH_MS : NO_ICON_FRESH_MS);
  }

  /** Asks the host for the names that need it; `remember` has the host keep the paths it finds. */
  request(names: readonly string[], remember: boolean): void {
    const now = this.now();
    const wanted = [...new Set(names.map(normalise).filter((name) => name !== ''))].sort();
    const ask = wanted.filter((name) => {
      if (this.inFlight.has(name)) return false;
      if (!this.fresh(name, now)) return true;
      return remember && !this.remembered.has(name) && now - (this.lastRemember.get(name) ?? -Infinity) >= REMEMBER_RETRY_MS;
    });
    for (let start = 0; start < ask.length; start += GROUP) void this.ask(ask.slice(start, start + GROUP), remember);
  }

  private async ask(names: string[], remember: boolean): Promise<void> {
    for (const name of names) {
      this.inFlight.add(name);
      if (remember) this.lastRemember.set(name, this.now());
    }
    let icons: Map<string, string> | null = null;
    try {
      const answer = await this.appIcons(names, remember);
      icons = new Map();
      for (const item of Array.isArray(answer) ? answer : []) {
        // Only an image may reach an <img>: anything else the host might say is dropped.
        if (typeof item?.name === 'string' && typeof item.dataUrl === 'string' && item.dataUrl.startsWith('data:image/')) {
          icons.set(normalise(item.name), item.dataUrl);
        }
      }
    } catch {
      icons = null;
    }
    const at = this.now();
    for (const name of names) {
      this.inFlight.delete(name);
      const previous = this.entries.get(name)?.icon ?? null;
      this.entries.set(name, { icon: icons?.get(name) ?? previous, at });
      if (icons !== null && remember) this.remembered.add(name);
    }
    this.notify();
  }

  private notify(): void {
    for (const view of [...this.views]) view();
    this.schedule();
  }

  /**
   * A re-render when the earliest fresh entry goes stale, so its view asks again. Entries already stale were
   * told once; a name no view shows any more stays stale and must not wake the views again and again.
   */
  private schedule(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    if (this.views.size === 0) return;
    const now = this.now();
    let earliest = Infinity;
    for (const entry of this.entries.values()) {
      const staleAt = entry.at + (entry.icon ? ICON_FRESH_MS : NO_ICON_FRESH_MS);
      if (staleAt > now) earliest = Math.min(earliest, staleAt);
    }
    if (earliest === Infinity) return;
    this.timer = setTimeout(() => this.notify(), earliest - now);
  }
}
