import { cleanup, render, screen } from '@testing-library/react';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { location } from '../../test/locations';
import { box } from '../../test/own-servers';
import { renderScreen } from '../../test/screen-harness';
import { stateWith } from '../../test/store-harness';
import { HomeScreen } from '../screens/home/HomeScreen';
import { LocationsScreen } from '../screens/locations/LocationsScreen';
import { SettingsTab } from '../screens/settings/SettingsTab';
import { initialConnection } from '../store/slices/connection';
import { initialOwnServers } from '../store/slices/own-servers';
import { MapGround } from './MapGround';
import { mapPlacement, pulseDelay } from './map-fragment';

afterEach(cleanup);

describe('mapPlacement', () => {
  const at = (latitude: number, longitude: number, precise = true) => ({ latitude, longitude, precise });
  it.each([
    ['a precise place elsewhere, on the equator at Greenwich', at(0, 0), 'DE', { size: 1836, shiftX: 0.12 * 1836, shiftY: 0.04 * 1836 }],
    ['a precise place in the United States', at(0, 0), 'us', { size: 1404, shiftX: 0.12 * 1404, shiftY: 0.04 * 1404 }],
    ['a country-level place, even in the United States', at(0, 0, false), 'US', { size: 900, shiftX: 0.12 * 900, shiftY: 0.04 * 900 }],
    ['the antimeridian', at(0, 180), null, { size: 1836, shiftX: -0.38 * 1836, shiftY: 0.04 * 1836 }],
    ['the map’s top edge', at(85.05, -180), 'NO', { size: 1836, shiftX: 0.62 * 1836, shiftY: 0.54 * 1836 }],
    ['a pole, clamped to the edge', at(-90, 0), 'AQ', { size: 1836, shiftX: 0.12 * 1836, shiftY: -0.46 * 1836 }],
  ])('%s', (_, position, country, expected) => {
    const placement = mapPlacement(position, country);
    expect(placement.size).toBe(expected.size);
    expect(placement.shiftX).toBeCloseTo(expected.shiftX, 1);
    expect(placement.shiftY).toBeCloseTo(expected.shiftY, 0);
  });

  it('puts Johannesburg below the middle and Moscow above it, by Mercator’s stretch', () => {
    // y = (1 − asinh(tan φ) / π) / 2: −26.25° → 0.5756, 55.76° → 0.3126.
    expect(mapPlacement(at(-26.25, 28), 'ZA').shiftY).toBeCloseTo((0.54 - 0.5756) * 1836, 0);
    expect(mapPlacement(at(55.76, 37.62), 'RU').shiftY).toBeCloseTo((0.54 - 0.3126) * 1836, 0);
  });
});

describe('pulseDelay', () => {
  // The hash wraps at 32 bits unsigned; BigInt shows the wrap without the arithmetic under test.
  const reference = (id: string) => {
    let hash = 0n;
    for (const character of id) hash = (hash * 31n + BigInt(character.codePointAt(0)!)) % 2n ** 32n;
    return -(Number(hash % 1000n) / 1000) * 2.8;
  };
  it.each([
    ['', 0],
    ['a', -0.2716],
    ['ab', -0.294],
    ['😀', -1.4336],
  ])('%j pulses at %d s', (id, seconds) => expect(pulseDelay(id)).toBeCloseTo(seconds, 6));
  it.each(['de-fra-01', 'selfhost:0f3c9a1e-77b2-4c1d-9e55-2b8d7c0a4f10', 'Москва-1'])('%s wraps as an unsigned 32-bit hash', (id) =>
    expect(pulseDelay(id)).toBeCloseTo(reference(id), 9),
  );
});

describe('the map behind cards', () => {
  const johannesburg = location('za-jnb', { cityName: 'Johannesburg', countryName: 'South Africa', countryCode: 'za' });
  const nowhere = location('xx-1', { cityName: 'Atlantis', countryCode: 'XX' });
  const proxy = location('proxy:p1', { cityName: 'Office proxy', countryCode: 'DE', latitude: 50, longitude: 8 });
  const state = (selectedLocationId: string | null = null) =>
    stateWith({
      session: { isAuthenticated: true },
      auth: { access: 'account' },
      connection: { ...initialConnection, link: 'ready' },
      catalog: { phase: { kind: 'content' }, locations: [johannesburg, nowhere, proxy], selectedLocationId },
      ownServers: { ...initialOwnServers, phase: { kind: 'content' }, servers: [box] },
    });
  const ground = (testId: string) => screen.getByTestId(testId).querySelector('.ov-map-ground');

  it('lies behind a full card with a position, and not behind one without or a compact one', () => {
    renderScreen(<LocationsScreen />, { state: state() });
    expect(ground('locations.card.za-jnb')).not.toBeNull();
    expect(ground('locations.card.za-jnb')!.getAttribute('aria-hidden')).toBe('true');
    expect(ground('locations.card.xx-1')).toBeNull();
    // An own server placed by its country keeps the map on its card.
    expect(ground('locations.card.selfhost:s1')).not.toBeNull();
    cleanup();
    const actions = { openRoute: () => {}, back: () => {}, pushNotifications: () => {}, depth: 0 };
    renderScreen(<HomeScreen actions={actions} inspector={false} />, { state: state() });
    expect(ground('home.quick.card.za-jnb')).toBeNull();
  });

  it.each([
    ['a catalog location', 'za-jnb', true],
    ['a location without a place', 'xx-1', false],
    ['an own server', 'selfhost:s1', false],
    ['a proxy', 'proxy:p1', false],
  ])('on the hub’s summary card: %s', (_, id, shown) => {
    const actions = { openRoute: () => {}, back: () => {}, pushNotifications: () => {}, depth: 0 };
    renderScreen(<SettingsTab actions={actions} />, { state: state(id) });
    expect(ground('settings.selected_server') !== null).toBe(shown);
  });
});

describe('the pin’s pulse', () => {
  const sheet = readFileSync(resolve(__dirname, 'map-ground.css'), 'utf8');
  const root = document.documentElement;
  afterEach(() => {
    delete root.dataset.compositing;
    delete root.dataset.motion;
  });

  it.each([
    ['composited, moving', {}, 'ov-map-pulse'],
    ['painted without compositing', { compositing: 'off' }, 'none'],
    ['composited, under stillness', { motion: 'reduced' }, 'none'],
  ])('%s', (_, attributes: Record<string, string>, animation) => {
    Object.assign(root.dataset, attributes);
    const style = document.createElement('style');
    style.textContent = sheet;
    document.head.append(style);
    try {
      render(<MapGround id="za-jnb" position={{ latitude: -26.25, longitude: 28, precise: true }} countryCode="ZA" />);
      const pin = document.querySelector('.ov-map-ground__pin')!;
      expect(getComputedStyle(pin).getPropertyValue('animation').split(' ')[0]).toBe(animation);
    } finally {
      style.remove();
    }
  });
});
