import { errorText, type AppError } from '../../store/app-error';
import { engineErrorKey } from '../../store/records/own-server';
import type { OwnServer } from '../../store/records/own-server';
import type { I18n } from '../../i18n';
import { regionName } from '../../i18n/units';
import { effectivePhase } from '../../store/slices/connection';
import type { AppState } from '../../store/state';

/** The text of an own-server failure: its own wording where the code has one, else the common wording. */
export function failureText(error: AppError, i18n: I18n): string {
  const own = engineErrorKey(error.safeCode);
  if (own && i18n.has(own)) return i18n.t(own);
  return errorText(error, i18n.locale, i18n);
}

/** A text for a key made at run time (a stage, a note, a code), else the fallback. */
export function textOr(i18n: I18n, key: string, fallback: string): string {
  return i18n.has(key) ? i18n.t(key) : fallback;
}

export function displayName(server: Pick<OwnServer, 'name' | 'country'> | null, i18n: I18n): string {
  const name = server?.name.trim() ?? '';
  if (name) return name;
  return regionName(server?.country, i18n.locale) ?? i18n.t('locations.selfHosted');
}

export function shortDate(
  value: string,
  locale: string,
  options: Intl.DateTimeFormatOptions = { day: 'numeric', month: 'short', year: 'numeric' },
): string {
  const ms = Date.parse(value);
  if (!Number.isFinite(ms)) return '';
  return new Intl.DateTimeFormat(locale, options).format(ms);
}

export const camelStage = (stage: string) => stage.replace(/_([a-z])/g, (_, next: string) => next.toUpperCase());

export type ConnectionPhase = 'connected' | 'connecting' | 'disconnecting' | 'idle';

/** How a server's card and settings show the tunnel: the tunnel's phase when it is this server's, else its flag. */
export function serverPhase(server: OwnServer, connection: AppState['connection']): ConnectionPhase {
  if (connection.locationId === `selfhost:${server.id}`) {
    const phase = effectivePhase(connection);
    if (phase === 'connected') return 'connected';
    if (phase === 'preparing' || phase === 'connecting' || phase === 'reconnecting') return 'connecting';
    if (phase === 'disconnecting') return 'disconnecting';
    return 'idle';
  }
  return server.connected ? 'connected' : 'idle';
}

export function stageTitle(i18n: I18n, stage: string): string {
  return textOr(i18n, `serverDeploy.transcript.stage.${camelStage(stage)}`, stage);
}
