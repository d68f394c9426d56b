import type { ReactNode } from 'react';
import { Icon, ListRow, LocationMark, Spinner } from '../../design';
import { useI18n, useTranslate } from '../../i18n';
import { isOwnServerId, isUsable, unnamedPlace, type Location } from '../../store/records/location';
import type { LatencyView } from '../../store/slices/latency';
import { countryLine } from './location-groups';

export interface LocationCardProps {
  readonly prefix: 'locations' | 'picker' | 'home.quick';
  readonly location: Location;
  readonly selected: boolean;
  readonly connected: boolean;
  readonly favorite: boolean;
  readonly latency: LatencyView;
  readonly protocols: string;
  /** What the card lies on (the map behind it), if anything. */
  readonly ground?: ReactNode;
  readonly onChoose: (id: string) => void;
  readonly onToggleFavorite: (id: string) => void;
  readonly onMeasure: (id: string) => void;
  /** Own servers only: their settings live on the own-server route. */
  readonly onOpenSettings: (id: string) => void;
}

function cityLine(location: Location, locale: string, selfHosted: string): string {
  const city = location.cityName !== '' ? location.cityName : unnamedPlace(location, locale, selfHosted);
  return [city, location.serverLabel ?? ''].filter((part) => part !== '').join(' ');
}

function LatencyReading({ view }: { readonly view: LatencyView }) {
  const t = useTranslate();
  switch (view.kind) {
    case 'measuring':
      return (
        <>
          <Spinner size="small" />
          <span className="ov-visually-hidden">{t('home.latency.measuring')}</span>
        </>
      );
    case 'value':
      return (
        <>
          {view.stale && <span className="ov-visually-hidden">{t('home.latency.stale')} </span>}
          <span>{`${view.ms} ${t('common.milliseconds')}`}</span>
          {view.stale && <Icon name="clock.arrow.circlepath" />}
        </>
      );
    case 'noAnswer':
      return (
        <>
          <span>{t('locations.pingNoAnswer')}</span>
          <Icon name="exclamationmark.triangle.fill" />
        </>
      );
    case 'blockedByOtherVpn':
      return (
        <>
          <span>{t('locations.pingBlockedByOtherVpn')}</span>
          <Icon name="exclamationmark.shield.fill" />
        </>
      );
    case 'unavailable':
      return <span>{t('locations.pingUnavailable')}</span>;
    default:
      return (
        <>
          <span aria-hidden="true">—</span>
          <span className="ov-visually-hidden">{t('home.latency.unavailable')}</span>
        </>
      );
  }
}

/** One location: the whole card chooses it; the favourite and measure keys sit beside it, each reachable alone. */
export function LocationCard({
  prefix,
  location,
  selected,
  connected,
  favorite,
  latency,
  protocols,
  ground = null,
  onChoose,
  onToggleFavorite,
  onMeasure,
  onOpenSettings,
}: LocationCardProps) {
  const t = useTranslate();
  const locale = useI18n().locale;
  const id = location.id;
  const choosable = isUsable(location);
  const name = cityLine(location, locale, t('locations.selfHosted'));
  const availability = ['available', 'degraded', 'maintenance', 'unavailable'].includes(location.availability)
    ? location.availability
    : 'unavailable';
  const detail = (
    <>
      <span>{countryLine(location, t('locations.selfHosted'))}</span>
      {(connected || selected) && (
        <span className="ov-location-card__state">{t(connected ? 'locations.connected' : 'locations.selected')}</span>
      )}
      <span className={availability === 'available' ? 'ov-visually-hidden' : 'ov-location-card__availability'}>
        {t(`locations.availability.${availability}`)}
      </span>
      {location.requiresPremium && <span className="ov-location-card__premium">{t('locations.premium')}</span>}
      {location.recommended && <span className="ov-visually-hidden">{t('locations.recommended')}</span>}
      {location.maintenanceMessage && location.maintenanceMessage.trim() !== '' && (
        <span className="ov-location-card__maintenance">{location.maintenanceMessage}</span>
      )}
      {protocols !== '' && (
        <span className="ov-location-card__protocols" data-testid={`${prefix}.protocol.${id}`}>
          {protocols}
        </span>
      )}
    </>
  );
  return (
    <div
      className={ground ? 'ov-location-card ov-map-grounded' : 'ov-location-card'}
      data-testid={`${prefix}.card.${id}`}
      data-unavailable={choosable ? undefined : 'true'}
      data-selected={selected ? 'true' : undefined}
    >
      <ListRow
        testId={`${prefix}.choose.${id}`}
        title={
          <>
            <LocationMark countryCode={location.countryCode} selfHosted={location.selfHosted} size={20} />
            <span>{name}</span>
          </>
        }
        detail={detail}
        onPress={() => onChoose(id)}
        disabled={!choosable}
        trailing={
          <>
            <span className="ov-location-card__keys">
              {isOwnServerId(id) && (
                <button
                  type="button"
                  className="ov-location-card__key"
                  data-testid={`${prefix}.settings.${id}`}
                  aria-label={`${t('serverDeploy.serverSettings.title')}, ${name}`}
                  title={t('serverDeploy.serverSettings.title')}
                  onClick={() => onOpenSettings(id)}
                >
                  <Icon name="gearshape" />
                </button>
              )}
              <button
                type="button"
                className="ov-location-card__key"
                data-testid={`${prefix}.favorite.${id}`}
                aria-label={`${t('favorites.title')}, ${name}`}
                aria-pressed={favorite}
                onClick={() => onToggleFavorite(id)}
              >
                <Icon name={favorite ? 'bookmark.fill' : 'bookmark'} />
              </button>
            </span>
            <button
              type="button"
              className="ov-location-card__key"
              data-testid={`${prefix}.measure.${id}`}
              title={t('locations.measureOne')}
              onClick={() => onMeasure(id)}
            >
              {/* The name carries the reading that the button shows, so a spoken command finds it by what it reads. */}
              <span className="ov-visually-hidden">{`${t('locations.measureOne')}, ${t('home.latency')} `}</span>
              <Icon name="waveform.path.ecg" />
              <span className="ov-location-card__reading" data-testid={`${prefix}.latency.${id}`}>
                <LatencyReading view={latency} />
              </span>
            </button>
          </>
        }
      />
      {ground}
    </div>
  );
}
