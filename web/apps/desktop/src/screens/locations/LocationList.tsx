import type { ReactNode } from 'react';
import { ListRows } from '../../design';
import { OWN_SERVER_PREFIX, type Location } from '../../store/records/location';
import { useDispatch, useSelector } from '../../store/hooks';
import { displayStatus } from '../../store/slices/connection';
import { latencySample, latencyView } from '../../store/slices/latency';
import type { AppState } from '../../store/state';
import { useTranslate } from '../../i18n';
import { LocationCard, type LocationCardProps } from './LocationCard';
import { multiTransportProtocols, protocolLine } from './location-groups';

const selectSelectedId = (state: AppState) => state.catalog.selectedLocationId;
const selectConnectedId = (state: AppState) => (displayStatus(state.connection) === 'connected' ? state.connection.locationId : null);
const selectFavorites = (state: AppState) => state.favorites.ids;
const selectLatency = (state: AppState) => state.latency;
const selectEngines = (state: AppState) => state.settings.serviceEngines;

/** Cards for a list of locations, each reading its own favourite, latency and selection from the store. */
export function LocationList({
  prefix,
  label,
  locations,
  measureBeforeChoice = false,
  ground,
}: {
  readonly prefix: LocationCardProps['prefix'];
  readonly label: string;
  readonly locations: readonly Location[];
  /** A choice in the picker measures the location first, so its latency is fresh once connected. */
  readonly measureBeforeChoice?: boolean;
  /** What each card lies on; none where the cards are too small for it (the home rail), which then loads no map. */
  readonly ground?: (location: Location) => ReactNode;
}) {
  const dispatch = useDispatch();
  const selectedId = useSelector(selectSelectedId);
  const connectedId = useSelector(selectConnectedId);
  const favorites = useSelector(selectFavorites);
  const latency = useSelector(selectLatency);
  const engines = useSelector(selectEngines);
  const multiTransport = multiTransportProtocols(engines);
  const t = useTranslate();
  const choose = (locationId: string) => {
    if (measureBeforeChoice) dispatch({ type: 'latency.measureRequested', locationIds: [locationId], explicit: false });
    dispatch({ type: 'catalog.locationChosen', locationId });
  };
  const openSettings = (locationId: string) => {
    dispatch({ type: 'shell.settingsRouteOpened', route: 'serverDeploy' });
    dispatch({ type: 'ownServers.selected', serverId: locationId.slice(OWN_SERVER_PREFIX.length) });
  };
  return (
    <ListRows label={label}>
      {locations.map((location) => (
        <LocationCard
          key={location.id}
          prefix={prefix}
          location={location}
          selected={location.id === selectedId}
          connected={location.id === connectedId}
          favorite={favorites.includes(location.id)}
          protocols={protocolLine(location, multiTransport, prefix === 'home.quick', t)}
          ground={ground?.(location)}
          latency={latencyView(latencySample(latency, location.id), latency.blockedByOtherVpn)}
          onChoose={choose}
          onToggleFavorite={(locationId) => dispatch({ type: 'favorites.toggled', locationId })}
          onMeasure={(locationId) => dispatch({ type: 'latency.measureRequested', locationIds: [locationId], explicit: true })}
          onOpenSettings={openSettings}
        />
      ))}
    </ListRows>
  );
}
