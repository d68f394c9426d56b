import { cleanup } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { location } from '../../../test/locations';
import { box } from '../../../test/own-servers';
import { renderScreen } from '../../../test/screen-harness';
import { stateWith } from '../../../test/store-harness';
import type { TunnelPhase } from '../../store/records/tunnel';
import { initialConnection } from '../../store/slices/connection';
import type { GlobeViewProps } from '../globe/GlobeView';
import { HomeGlobe } from './HomeGlobe';

// The globe itself draws with WebGL; here it only records what it was given, render by render.
const renders = vi.hoisted((): GlobeViewProps[] => []);
vi.mock('../globe/GlobeView', () => ({
  GlobeView: (props: GlobeViewProps) => {
    renders.push(props);
    return null;
  },
}));

afterEach(() => {
  cleanup();
  renders.length = 0;
});

const berlin = location('de-ber', { cityName: 'Berlin', countryName: 'Germany', countryCode: 'DE', latitude: 52.5, longitude: 13.4 });

describe('the home globe', () => {
  it.each([
    ['a location of the catalog', 'de-ber'],
    ['an own server', 'selfhost:s1'],
  ])('connected to %s: traffic samples render it not again, a change of the connection does', (_name, selectedLocationId) => {
    // As in the store: what a sample leaves alone stays the same object.
    const [locations, servers] = [[berlin], [box]];
    const state = (reported: TunnelPhase, rxBytes: number) =>
      stateWith({
        connection: { ...initialConnection, link: 'ready', reported, locationId: selectedLocationId },
        catalog: { locations, selectedLocationId },
        ownServers: { servers },
        traffic: { history: [{ rxBytes, txBytes: 0, rxBytesPerSecond: 0, txBytesPerSecond: 0, sampledAtUnixMs: rxBytes }] },
      });
    const view = renderScreen(<HomeGlobe />, { state: state('connected', 1) });
    // Mounting renders it more than once (the theme and motion settings are read after the first render).
    const mounted = renders.length;
    expect(renders.at(-1)).toMatchObject({
      glow: 'protected',
      route: { phase: 'connected', destination: { latitude: expect.any(Number) } },
    });
    for (const rxBytes of [2, 3, 4]) view.setState(state('connected', rxBytes));
    expect(renders).toHaveLength(mounted);
    view.setState(state('disconnected', 5));
    expect(renders).toHaveLength(mounted + 1);
    expect(renders.at(-1)).toMatchObject({ glow: 'idle', route: null });
  });
});
