import { effectivePhase } from '../../../store/slices/connection';
import type { AppState } from '../../../store/state';

export type CheckStatus = 'idle' | 'running' | 'pass' | 'fail' | 'unavailable';

export interface ReportCheck {
  readonly id: string;
  readonly status: CheckStatus;
  readonly safeCode: string | null;
}

export interface ReportInput {
  readonly appVersion: string | null;
  readonly serviceVersion: string | null;
  readonly phase: string;
  readonly protocolId: string | null;
  readonly completedAtUnixMs: number | null;
  readonly checks: readonly ReportCheck[];
  readonly traffic: { readonly rxBytes: number; readonly txBytes: number; readonly sampledAtUnixMs: number } | null;
}

export const KNOWN_CHECKS = ['service', 'controlPlane'] as const;

export function reportInput(state: AppState): ReportInput {
  const diagnostics = state.settings.diagnostics;
  return {
    appVersion: state.settings.appVersion,
    serviceVersion: state.settings.serviceVersion,
    phase: effectivePhase(state.connection),
    protocolId: state.connection.protocolId,
    completedAtUnixMs: diagnostics.completedAtUnixMs,
    checks: diagnostics.checks,
    traffic: state.traffic.history.at(-1) ?? null,
  };
}

function isoTime(unixMs: number): string {
  const date = new Date(unixMs);
  return Number.isNaN(date.getTime()) ? 'invalid' : date.toISOString();
}

/** The plain diagnostics report a person copies for support. */
export function diagnosticsText(input: ReportInput): string {
  const lines = [
    'Ortavo diagnostics',
    `app: ${input.appVersion ?? 'unknown'}`,
    `service: ${input.serviceVersion ?? 'unknown'}`,
    `connection: ${input.phase}`,
    `protocol: ${input.protocolId ?? 'none'}`,
    `checked at: ${input.completedAtUnixMs === null ? 'never' : isoTime(input.completedAtUnixMs)}`,
  ];
  if (input.checks.length === 0) lines.push('checks: none');
  else {
    lines.push('checks:');
    for (const check of input.checks) lines.push(`  ${check.id}: ${check.status}${check.safeCode ? ` (${check.safeCode})` : ''}`);
  }
  if (!input.traffic) lines.push('traffic: none');
  else
    lines.push(
      `traffic: rx=${input.traffic.rxBytes} tx=${input.traffic.txBytes}`,
      `traffic sampled at: ${isoTime(input.traffic.sampledAtUnixMs)}`,
    );
  return lines.join('\n');
}

/** The checks to list: the reported ones, or the two known ones not yet checked; all running during a run. */
export function shownChecks(checks: readonly ReportCheck[], running: boolean): ReportCheck[] {
  const listed = checks.length > 0 ? checks : KNOWN_CHECKS.map((id) => ({ id, status: 'idle' as CheckStatus, safeCode: null }));
  return running ? listed.map((check) => ({ ...check, status: 'running' })) : [...listed];
}
