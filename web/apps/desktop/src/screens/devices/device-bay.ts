import type { Device } from '../../store/records/account';
import type { DevicesSlice } from '../../store/slices/devices';

export interface Bay {
  readonly devices: readonly Device[];
  /** Null when the plan sets no limit. */
  readonly limit: number | null;
  readonly free: number;
  readonly headline: 'full' | 'count' | 'free';
}

/** The devices with the current one first, and what the plan's limit leaves free. */
export function deviceBay(slice: DevicesSlice): Bay {
  const currentId = slice.currentDeviceId ?? slice.devices.find((device) => device.isCurrent)?.id ?? null;
  const current = slice.devices.filter((device) => device.id === currentId);
  const devices = [...current, ...slice.devices.filter((device) => device.id !== currentId)];
  const mustFree = (slice.slotsToFree ?? 0) > 0;
  // A limit of 0 with nothing to free means the plan sets no limit.
  const limit = slice.limit === null || (slice.limit === 0 && !mustFree) ? null : slice.limit;
  const free = mustFree || limit === null ? 0 : Math.max(0, limit - devices.length);
  const headline = mustFree || (limit !== null && free === 0) ? 'full' : limit === null ? 'count' : 'free';
  return { devices, limit, free, headline };
}

const COMPUTERS: ReadonlySet<string> = new Set(['windows', 'linux', 'macos']);
export const isComputer = (platform: string) => COMPUTERS.has(platform);

export function platformIcon(platform: string): string {
  if (platform === 'windows' || platform === 'linux') return 'desktopcomputer';
  if (platform === 'macos') return 'laptopcomputer';
  if (platform === 'ios' || platform === 'android') return 'iphone';
  return 'laptopcomputer.and.iphone';
}

const PLATFORM_KEYS: Readonly<Record<string, string>> = {
  windows: 'devices.platform.windows',
  macos: 'devices.platform.macos',
  ios: 'devices.platform.ios',
  android: 'devices.platform.android',
  linux: 'devices.platform.linux',
};
export const platformKey = (platform: string): string | null => PLATFORM_KEYS[platform] ?? null;

/** The slot icons of the strip: the first five devices, then empty slots up to the free count, five at most. */
export function slotStrip(bay: Bay, selectedId: string | null): { key: string; icon: string; state: 'selected' | 'occupied' | 'vacant' }[] {
  const taken = bay.devices.slice(0, 5).map((device) => ({
    key: device.id,
    icon: platformIcon(device.platform),
    state: device.id === selectedId ? ('selected' as const) : ('occupied' as const),
  }));
  const vacant = Array.from({ length: Math.max(0, Math.min(bay.free, 5 - taken.length)) }, (_, index) => ({
    key: `vacant-${index}`,
    icon: 'plus',
    state: 'vacant' as const,
  }));
  return [...taken, ...vacant];
}
