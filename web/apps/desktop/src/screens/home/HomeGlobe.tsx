import { useMemo } from 'react';
import { controlState, useDocumentTheme, useReducedMotion } from '../../design';
import { useTranslate } from '../../i18n';
import { useDispatch, useSelector } from '../../store/hooks';
import { displayStatus } from '../../store/slices/connection';
import { powerConstrained } from '../../store/slices/settings';
import type { AppState } from '../../store/state';
import { GlobeView, type GlobeLabels } from '../globe/GlobeView';
import bordersPath from '../globe/data/globe-borders-v1.bin?url';
import earthTexturePath from '../globe/data/globe-earth-v1.png?url';
import landCloudPath from '../globe/data/globe-land-cloud-v1.bin?url';
import { controlPhaseOf } from './connect-model';
import { keptRouteTarget, markerSources } from './globe-inputs';

const selectLocations = (state: AppState) => state.catalog.locations;
const selectOwnServers = (state: AppState) => state.ownServers.servers;
const selectSelectedId = (state: AppState) => state.catalog.selectedLocationId;
const selectPaused = (state: AppState) => state.shell.activeTab !== 'home';
const selectOnBattery = (state: AppState) => powerConstrained(state.settings);
const GLOWS = { unprotected: 'idle', working: 'working', protected: 'protected' } as const;
const selectGlow = (state: AppState) => GLOWS[controlState(controlPhaseOf(displayStatus(state.connection)))];
const selectHostGraphics = (state: AppState) => state.settings.hostGraphics;
const selectRoute = keptRouteTarget();

export function HomeGlobe() {
  const t = useTranslate();
  const dispatch = useDispatch();
  const locations = useSelector(selectLocations);
  const ownServers = useSelector(selectOwnServers);
  const selectedId = useSelector(selectSelectedId);
  const paused = useSelector(selectPaused);
  const onBattery = useSelector(selectOnBattery);
  const hostGraphics = useSelector(selectHostGraphics);
  const theme = useDocumentTheme();
  const reducedMotion = useReducedMotion();
  const route = useSelector(selectRoute);
  const glow = useSelector(selectGlow);
  const markers = useMemo(() => markerSources(locations, ownServers), [locations, ownServers]);
  const labels: GlobeLabels = {
    interactive: t('globe.interactive'),
    staticFallback: t('globe.staticFallback'),
    gestureHint: t('globe.gestureHint'),
    selected: t('globe.selected'),
    available: t('globe.available'),
    degraded: t('globe.degraded'),
    maintenance: t('globe.maintenance'),
    unavailable: t('globe.unavailable'),
  };
  return (
    <GlobeView
      markers={markers}
      selectedId={selectedId}
      theme={theme}
      labels={labels}
      onSelect={(locationId) => dispatch({ type: 'catalog.locationChosen', locationId })}
      reducedMotion={reducedMotion}
      ambientMotion={false}
      freeRotation
      landCloudPath={landCloudPath}
      earthTexturePath={earthTexturePath}
      bordersPath={bordersPath}
      liveElements
      route={route}
      focusElevationDeg={32}
      paused={paused}
      onBattery={onBattery}
      glow={glow}
      hostGraphics={hostGraphics}
    />
  );
}
