import { bool, isRow, list, num, parseDate, row, text } from './values';

export interface Device {
  readonly id: string;
  readonly name: string;
  readonly platform: string;
  readonly lastSeenUnixMs: number | null;
  readonly isCurrent: boolean;
  readonly trafficUsedBytes: number | null;
}

export interface Plan {
  readonly code: string;
  readonly title: string;
  readonly durationDays: number | null;
  readonly priceMinor: number | null;
  readonly currency: string;
  readonly deviceLimit: number | null;
}

export interface SignInCodeTrace {
  readonly id: string;
  readonly label: string;
  readonly createdAtUnixMs: number;
  readonly lastUsedAtUnixMs: number | null;
  readonly useCount: number;
  readonly revealable: boolean;
}

export interface ShownSignInCode {
  readonly trace: SignInCodeTrace;
  readonly code: string;
  readonly uri: string;
  readonly qrSize: number;
  readonly qrModules: string;
}

export function deviceRecord(value: unknown): Device | null {
  if (!isRow(value)) return null;
  const id = text(value.id);
  if (!id) return null;
  return {
    id,
    name: text(value.displayName) ?? '',
    platform: text(value.platform) ?? '',
    lastSeenUnixMs: parseDate(value.lastSeenAt),
    isCurrent: bool(value.current),
    trafficUsedBytes: num(value.trafficUsedBytes),
  };
}

export const deviceRecords = (value: unknown): Device[] =>
  list(value)
    .map(deviceRecord)
    .filter((device): device is Device => device !== null);

export function planRecords(value: unknown): Plan[] {
  return list(value)
    .filter(isRow)
    .map((plan) => ({
      code: text(plan.code) ?? '',
      title: text(plan.title) ?? '',
      durationDays: num(plan.durationDays),
      priceMinor: num(plan.priceMinor),
      currency: text(plan.currency) ?? '',
      deviceLimit: num(plan.deviceLimit),
    }));
}

export function signInCodeTrace(value: unknown): SignInCodeTrace {
  const record = row(value);
  return {
    id: text(record.id) ?? '',
    label: text(record.label) ?? '',
    createdAtUnixMs: parseDate(record.createdAt) ?? 0,
    lastUsedAtUnixMs: parseDate(record.lastUsedAt),
    useCount: num(record.useCount) ?? 0,
    revealable: bool(record.revealable),
  };
}

export function shownSignInCode(value: unknown): ShownSignInCode {
  const record = row(value);
  return {
    trace: signInCodeTrace(record),
    code: text(record.code) ?? '',
    uri: text(record.uri) ?? '',
    qrSize: num(record.qrSize) ?? 0,
    qrModules: text(record.qrModules) ?? '',
  };
}
