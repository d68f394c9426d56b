import { act, cleanup, screen } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { location } from '../../../test/locations';
import { renderScreen } from '../../../test/screen-harness';
import { stateWith } from '../../../test/store-harness';
import { initialConnection } from '../../store/slices/connection';
import { HomeScreen } from './HomeScreen';

// The globe's module, counted as it loads; here it draws a mark of its own.
const loads = vi.hoisted(() => ({ count: 0 }));
vi.mock('./HomeGlobe', () => {
  loads.count += 1;
  return { HomeGlobe: () => <div data-testid="globe.loaded" /> };
});
vi.mock('./globe-support', () => ({ globeSupported: () => true }));

// The page's first screen, shown when the test says so.
const first = await vi.hoisted(() => import('../../../test/held-first-screen').then((held) => held.heldFirstScreen()));
vi.mock('../../boot/first-screen', () => ({ firstScreen: first }));

afterEach(cleanup);

it('home shows its control and its rail of locations first, and loads the globe only once the first screen is shown', async () => {
  const berlin = location('de-ber', { cityName: 'Berlin', countryName: 'Germany', countryCode: 'DE' });
  renderScreen(<HomeScreen actions={{ openRoute: () => {}, back: () => {}, pushNotifications: () => {}, depth: 0 }} inspector={false} />, {
    state: stateWith({
      connection: { ...initialConnection, link: 'ready' },
      catalog: { locations: [berlin], selectedLocationId: 'de-ber' },
    }),
  });
  await act(() => vi.dynamicImportSettled());
  expect(screen.getByRole('button', { name: 'Connect' })).toBeTruthy();
  expect(screen.getByTestId('home.quick.card.de-ber')).toBeTruthy();
  // The rail's cards lie on no map, so the first screen needs none of the places either.
  expect(document.querySelector('.ov-map-ground')).toBeNull();
  expect(loads.count).toBe(0);
  expect(screen.queryByTestId('globe.loaded')).toBeNull();

  first.show();
  expect(await screen.findByTestId('globe.loaded')).toBeTruthy();
  expect(loads.count).toBe(1);
});
