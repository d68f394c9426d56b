import { GlobeView, type GlobeLabels, type GlobeViewProps } from '../src/screens/globe/GlobeView';
import type { MarkerSource } from '../src/screens/globe/markers';

// The globe as the screen tests render it: its texts, and every setting but those a test chooses.
export const labels: GlobeLabels = {
  interactive: 'Interactive globe',
  staticFallback: 'Map of locations',
  gestureHint: 'Drag to turn',
  selected: 'Selected',
  available: 'Available',
  degraded: 'Degraded',
  maintenance: 'Under maintenance',
  unavailable: 'Unavailable',
};

export const near = (id: string, availability: string, longitude: number): MarkerSource => ({
  id,
  name: id,
  latitude: 45,
  longitude,
  availability,
  recommended: false,
});

export const view = (props: Pick<GlobeViewProps, 'markers' | 'selectedId' | 'onSelect'> & Partial<GlobeViewProps>) => (
  <GlobeView
    theme="dark"
    labels={labels}
    reducedMotion
    ambientMotion={false}
    freeRotation
    landCloudPath="/none"
    earthTexturePath="/none"
    bordersPath="/none"
    liveElements
    route={null}
    focusElevationDeg={32}
    paused={false}
    onBattery={false}
    {...props}
  />
);
