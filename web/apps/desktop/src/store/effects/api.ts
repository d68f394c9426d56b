import { isUnsupported, toAppError } from '../app-error';
import { resolveLocationId } from '../records/location';
import { deviceRecords, planRecords } from '../records/account';
import { isRow, list, num, parseDate, row, text, texts } from '../records/values';
import { bootstrapLoaded, DEFAULT_BOOTSTRAP, type BootstrapEffect } from '../slices/bootstrap';
import { catalogLoaded, type CatalogEffect } from '../slices/catalog';
import type { FavoritesEffect } from '../slices/favorites';
import type { DevicesEffect } from '../slices/devices';
import type { LatencyEffect, Measurement } from '../slices/latency';
import type { EntitlementLoaded } from '../slices/session';
import type { AppState } from '../state';
import { sessionGuard } from './session-guard';
import { typedRuns, type EffectRuns } from './handlers';

type ApiEffect =
  | BootstrapEffect
  | Extract<CatalogEffect, { kind: 'api.loadCatalog' }>
  | FavoritesEffect
  | LatencyEffect
  | DevicesEffect
  | { readonly kind: 'api.loadAccount' }
  | { readonly kind: 'api.startTrial' };

/** The entitlement action for an entitlement record and, from "account.status", the account's own members. */
export function entitlementLoaded(entitlement: unknown, accountStatus: string | null, ortavoId?: string | null): EntitlementLoaded {
  const record = isRow(entitlement) ? entitlement : null;
  return {
    type: 'session.entitlementLoaded',
    status: record ? (text(record.status) ?? 'none') : 'none',
    planName: record ? text(record.planName) : null,
    expiresAtUnixMs: record ? parseDate(record.expiresAt) : null,
    quotaUsedBytes: record ? num(record.trafficUsedBytes) : null,
    quotaLimitBytes: record ? num(record.trafficLimitBytes) : null,
    deviceLimit: record ? num(record.deviceLimit) : null,
    accountStatus,
    ...(ortavoId !== undefined ? { ortavoId } : {}),
  };
}

function accountAction(answer: Readonly<Record<string, unknown>>): EntitlementLoaded {
  const standing = answer.standing;
  const accountStatus = standing === undefined || standing === null ? null : standing === 'blocked' ? 'suspended' : 'active';
  const id = text(answer.ortavoId)?.trim() ?? '';
  return entitlementLoaded(answer.entitlement, accountStatus, id === '' ? null : id);
}

/** Handler-side counters: the only state the api handler keeps. */
export function createApiRuns(): EffectRuns {
  let catalogRequest = 0;
  let refreshing = 0;
  let accountRequest = 0;
  let devicesRequest = 0;

  return typedRuns<ApiEffect>({
    async 'api.bootstrap'(_effect, dispatch, signal, context) {
      const revision = context.getState().bootstrap.requestRevision;
      const current = () => {
        const bootstrap: AppState['bootstrap'] = context.getState().bootstrap;
        return !signal.aborted && bootstrap.requestRevision === revision && bootstrap.phase.kind === 'loading';
      };
      try {
        const answer = await context.host.ipcCall('bootstrap', null);
        if (current()) dispatch(bootstrapLoaded(answer));
      } catch (error) {
        if (!current()) return;
        dispatch(isUnsupported(error) ? DEFAULT_BOOTSTRAP : { type: 'bootstrap.failed', error: toAppError(error) });
      }
    },

    async 'api.loadCatalog'(effect, dispatch, signal, context) {
      const request = ++catalogRequest;
      const refresh = effect.refresh === true || refreshing > 0;
      const seen = context.getState().catalog.locations;
      const current = sessionGuard(context, signal);
      const applies = () => current() && request === catalogRequest && context.getState().catalog.locations === seen;
      if (refresh) refreshing++;
      try {
        const answer = await context.host.ipcCall('locations.list', { refresh, locale: effect.language });
        if (applies()) dispatch(catalogLoaded(row(answer.catalog).locations, context.now(), answer.stale === true));
      } catch (error) {
        if (applies()) dispatch({ type: 'catalog.loadFailed', error: toAppError(error) });
      } finally {
        if (refresh) refreshing--;
      }
    },

    async 'api.loadPreferences'(_effect, dispatch, signal, context) {
      const current = sessionGuard(context, signal);
      try {
        const answer = await context.host.ipcCall('favorites.get', null);
        if (current()) dispatch({ type: 'favorites.loaded', ids: texts(answer.locationIds), etag: text(answer.revision) });
      } catch (error) {
        if (current() && !isUnsupported(error)) dispatch({ type: 'favorites.loadFailed', error: toAppError(error) });
      }
    },

    async 'api.putFavorites'(effect, dispatch, signal, context) {
      const current = sessionGuard(context, signal);
      try {
        const answer = await context.host.ipcCall('favorites.set', { locationIds: effect.ids });
        if (!current()) return;
        dispatch({
          type: 'favorites.acknowledged',
          locationId: effect.intentLocationId,
          ids: Array.isArray(answer.locationIds) ? texts(answer.locationIds) : null,
          etag: text(answer.revision),
        });
      } catch (error) {
        if (current()) dispatch({ type: 'favorites.rejected', locationId: effect.intentLocationId, error: toAppError(error) });
      }
    },

    async 'api.measureLatency'(effect, dispatch, signal, context) {
      // Only ids whose measuring sample is still the one this request set apply: a newer measurement owns the rest.
      const stillOurs = () => {
        const samples = context.getState().latency.samples;
        return effect.locationIds.filter((id) => samples[id] !== undefined && samples[id] === effect.started[id]);
      };
      try {
        const answer = await context.host.ipcCall('latency.measure', { locationIds: effect.locationIds });
        const ids = signal.aborted ? [] : stillOurs();
        if (ids.length === 0) return;
        const locations = context.getState().catalog.locations;
        const measurements: Measurement[] = list(answer.measurements).map((entry) => {
          const record = row(entry);
          const state = text(record.state) ?? 'failed';
          return {
            locationId: resolveLocationId(locations, text(record.locationId) ?? ''),
            state,
            ms: state === 'fresh' ? num(record.ms) : null,
          };
        });
        dispatch({
          type: 'latency.measured',
          locationIds: ids,
          measurements,
          intercepted: answer.intercepted === true,
          foreignTunnel: answer.foreignTunnel === true,
          measuredAtUnixMs: context.now(),
          explicit: effect.explicit,
        });
      } catch (error) {
        const ids = signal.aborted ? [] : stillOurs();
        if (ids.length === 0) return;
        if (isUnsupported(error)) {
          dispatch({
            type: 'latency.measured',
            locationIds: ids,
            measurements: ids.map((locationId) => ({ locationId, state: 'unsupported', ms: null })),
            intercepted: false,
            foreignTunnel: false,
            measuredAtUnixMs: context.now(),
            explicit: effect.explicit,
          });
          return;
        }
        dispatch({ type: 'latency.measureFailed', locationIds: ids, error: toAppError(error), explicit: effect.explicit });
      }
    },

    async 'api.loadAccount'(_effect, dispatch, signal, context) {
      const request = ++accountRequest;
      const current = sessionGuard(context, signal);
      const applies = () => current() && request === accountRequest;
      try {
        const answer = await context.host.ipcCall('account.status', null);
        if (!applies()) return;
        dispatch(accountAction(answer));
        dispatch({ type: 'plans.loaded', items: planRecords(answer.plans) });
      } catch (error) {
        if (!applies()) return;
        dispatch({ type: 'session.entitlementUnknown' });
        dispatch({ type: 'plans.loadFailed', error: toAppError(error) });
      }
    },

    async 'api.loadDevices'(_effect, dispatch, signal, context) {
      // Only the latest request of this session applies, and only while the list is the one it was asked over:
      // a list overtaken by a newer request, a revocation or a rename would bring back a device or an old name.
      const request = ++devicesRequest;
      const current = sessionGuard(context, signal);
      const seen = context.getState().devices.devices;
      const applies = () => current() && request === devicesRequest && context.getState().devices.devices === seen;
      try {
        const answer = await context.host.ipcCall('devices.list', null);
        if (!applies()) return;
        const items = deviceRecords(answer.devices);
        dispatch({
          type: 'devices.loaded',
          items,
          currentDeviceId: items.find((device) => device.isCurrent)?.id ?? null,
          limit: num(answer.limit),
          slotsToFree: num(answer.slotsToFree),
        });
      } catch (error) {
        if (applies()) dispatch({ type: 'devices.loadFailed', error: toAppError(error) });
      }
    },

    async 'api.renameDevice'(effect, dispatch, signal, context) {
      const current = sessionGuard(context, signal);
      try {
        const answer = await context.host.ipcCall('devices.rename', { deviceId: effect.deviceId, name: effect.name });
        if (current()) dispatch({ type: 'devices.renameCompleted', deviceId: effect.deviceId, name: text(answer.name) ?? effect.name });
      } catch (error) {
        if (current()) dispatch({ type: 'devices.renameFailed', deviceId: effect.deviceId, error: toAppError(error) });
      }
    },

    async 'api.revokeDevice'(effect, dispatch, signal, context) {
      const current = sessionGuard(context, signal);
      try {
        await context.host.ipcCall('devices.revoke', { deviceId: effect.deviceId });
        if (current()) dispatch({ type: 'devices.revokeCompleted', deviceId: effect.deviceId });
      } catch (error) {
        if (current()) dispatch({ type: 'devices.revokeFailed', deviceId: effect.deviceId, error: toAppError(error) });
      }
    },

    async 'api.startTrial'(_effect, dispatch, signal, context) {
      try {
        const answer = await context.host.ipcCall('account.trial', null);
        if (signal.aborted) return;
        if (answer.refused !== undefined && answer.refused !== null && answer.refused !== false) {
          dispatch({ type: 'session.trialRefused', reason: text(answer.reason) ?? text(answer.refused) });
        } else {
          dispatch(entitlementLoaded(answer.entitlement, null));
        }
      } catch (error) {
        if (!signal.aborted) dispatch({ type: 'session.trialFailed', error: toAppError(error) });
      }
    },
  });
}
