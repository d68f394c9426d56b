import { useEffect, useRef, useState, type ReactNode } from 'react';
import { AdvisoryNotice, Button, RefreshButton, Skeleton, Toast, useToasts } from '../../design';
import { useInterval } from '../../design/motion';
import { useI18n, useTranslate } from '../../i18n';
import { allLocations } from '../../store/records/location';
import { useDispatch, useSelector } from '../../store/hooks';
import type { AppState } from '../../store/state';
import { displayStatus } from '../../store/slices/connection';
import { GuestInvitation, selectGuest } from '../shell/OtherTab';
import { ScreenFrame } from '../shell/ScreenFrame';
import { choosableCount, groupLocations, recommendedOrder, refreshReport, relativeAge } from './location-groups';
import type { Location } from '../../store/records/location';
import type { Phase } from '../../store/phase';
import { FavoriteLimit } from './FavoriteLimit';
import { useLimitedRefresh } from '../shell/limited-refresh';
import { placeGround } from '../../places/MapGround';
import { LocationList } from './LocationList';

const selectCatalog = (state: AppState) => state.catalog;
const selectOwnServers = (state: AppState) => state.ownServers.servers;
const selectFavoriteIds = (state: AppState) => state.favorites.ids;
const selectBlocked = (state: AppState) => state.latency.blockedByOtherVpn;
const selectServiceDown = (state: AppState) => displayStatus(state.connection) === 'serviceUnreachable';

/** The locations tab: every location, favourites and recommended ones first, with the catalog's refresh. */
export function LocationsScreen({ now = Date.now }: { readonly now?: () => number }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const guest = useSelector(selectGuest);
  const catalog = useSelector(selectCatalog);
  const ownServers = useSelector(selectOwnServers);
  const favoriteIds = useSelector(selectFavoriteIds);
  const blocked = useSelector(selectBlocked);
  const serviceDown = useSelector(selectServiceDown);
  const { limitedUntil, press } = useLimitedRefresh(now);
  const toasts = useToasts();
  const locale = useI18n().locale;
  const [, setMinute] = useState(0);
  const failedOverList = catalog.locations.length > 0 && (catalog.phase.kind === 'error' || catalog.phase.kind === 'offline');
  useInterval(() => setMinute((minute) => minute + 1), 60_000, failedOverList && catalog.cachedAtUnixMs !== null);
  const pending = useRef<{ locations: readonly Location[]; phase: Phase; report: boolean; settle: () => void } | null>(null);

  // A refresh is over when the list or the phase next changes, whichever the engine's answer brought.
  useEffect(() => {
    const waiting = pending.current;
    if (!waiting || (waiting.locations === catalog.locations && waiting.phase === catalog.phase)) return;
    pending.current = null;
    waiting.settle();
    dispatch({ type: 'latency.measureRequested', explicit: false });
    if (!waiting.report || catalog.phase.kind === 'error' || catalog.phase.kind === 'offline') return;
    const report = refreshReport(
      waiting.locations.map((location) => location.id),
      catalog.locations.map((location) => location.id),
    );
    toasts.show(t(report.key, report.values), report.icon);
  }, [catalog.locations, catalog.phase, dispatch, t, toasts]);

  const refresh = (report: boolean) =>
    new Promise<void>((settle) => {
      pending.current?.settle();
      pending.current = { locations: catalog.locations, phase: catalog.phase, report, settle };
      dispatch({ type: 'catalog.refreshRequested' });
    });
  const refreshByControl = () => press(() => refresh(true));

  const frame = (body: ReactNode) => (
    <ScreenFrame testId="locations" title={t('locations.title')} overlay={<Toast toast={toasts.toast} onExpire={toasts.expire} />}>
      {body}
    </ScreenFrame>
  );
  if (guest) return frame(<GuestInvitation surface="Locations" onSignIn={() => dispatch({ type: 'auth.signInPresented' })} />);

  const everything = allLocations(catalog.locations, ownServers);
  const phase = catalog.phase.kind;
  if (everything.length === 0 && phase === 'loading') {
    return frame(
      <div className="ov-locations__skeletons" role="status" aria-label={t('common.loading')}>
        <Skeleton height={64} />
        <Skeleton height={92} />
        <Skeleton height={92} />
        <Skeleton height={92} />
      </div>,
    );
  }
  if (everything.length === 0 && phase === 'error') {
    return frame(
      <div className="ov-locations__failed" role="alert">
        <h2>{t('locations.loadFailed')}</h2>
        <p>{t('locations.loadFailed.detail')}</p>
        <Button testId="locations.retry" onClick={() => void refresh(false)}>
          {t('common.retry')}
        </Button>
      </div>,
    );
  }

  const ordered = recommendedOrder(catalog, ownServers);
  const online = choosableCount(everything);
  const groups = groupLocations(ordered, favoriteIds, catalog.recommendedLocationId);
  return frame(
    <div className="ov-locations">
      <div className="ov-locations__overview" data-testid="locations.overview" data-tone={online > 0 ? 'accent' : 'warning'}>
        <div>
          <div className="ov-locations__eyebrow">{t('locations.catalogWindows')}</div>
          <h2 className="ov-locations__count">{t('locations.onlineOfTotalWindows', { p1: online, p2: everything.length })}</h2>
        </div>
        <RefreshButton
          testId="locations.refresh"
          onRefresh={refreshByControl}
          limitedUntil={limitedUntil}
          now={now}
          limitTexts={{ reason: t('common.refreshTooOften'), availableIn: (seconds) => t('common.refreshAvailableIn', { p1: seconds }) }}
        />
      </div>
      {(phase === 'error' || phase === 'offline') && (
        <AdvisoryNotice
          tone="failure"
          title={t('locations.refreshFailed')}
          action={{ testId: 'locations.refreshFailed.retry', title: t('common.retry'), perform: () => void refresh(false) }}
        >
          {t(catalog.phase.kind === 'error' ? catalog.phase.failure.messageKey : 'common.error.network')}
          {catalog.cachedAtUnixMs !== null && (
            <span className="ov-locations__stale">
              {' '}
              {t('locations.staleSince', { p1: relativeAge(catalog.cachedAtUnixMs, now(), locale) })}
            </span>
          )}
        </AdvisoryNotice>
      )}
      {/* The list is what was last loaded: with the service down, nothing here can be connected to now. */}
      {serviceDown && (
        <AdvisoryNotice tone="warning" title={t('home.status.serviceUnreachable')}>
          {t('common.error.serviceUnreachable')}
        </AdvisoryNotice>
      )}
      <FavoriteLimit />
      {blocked && (
        <AdvisoryNotice tone="warning" title={t('locations.latency.foreignTunnelTitle')}>
          {t('locations.latency.foreignTunnelDetail')}
        </AdvisoryNotice>
      )}
      {groups.length === 0 ? (
        <div className="ov-locations__empty" role="status">
          <h2>{t('locations.empty')}</h2>
          <p>{t('locations.empty.detail')}</p>
        </div>
      ) : (
        groups.map((group) => (
          <section key={group.title} className="ov-locations__group" aria-label={t(group.title)}>
            <h2 className="ov-locations__group-title">
              {t(group.title)} <span className="ov-locations__group-count">{group.locations.length}</span>
            </h2>
            <LocationList prefix="locations" label={t(group.title)} locations={group.locations} ground={placeGround} />
          </section>
        ))
      )}
    </div>,
  );
}
