import { cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { location } from '../../../test/locations';
import { renderScreen } from '../../../test/screen-harness';
import { stateWith } from '../../../test/store-harness';
import { LocationPicker, pickerEmptyText } from './LocationPicker';

afterEach(cleanup);

const berlin = location('de-ber', { cityName: 'Berlin', countryName: 'Germany', countryCode: 'DE' });
const athens = location('gr-ath', { cityName: 'Athens', countryName: 'Greece', countryCode: 'GR', recommended: true });
const zurich = location('ch-zrh', { cityName: 'Zürich', countryName: 'Switzerland', countryCode: 'CH' });
const content = { kind: 'content' } as const;
const picker = (catalog: Record<string, unknown>, patch: Parameters<typeof stateWith>[0] = {}) =>
  renderScreen(<LocationPicker />, {
    state: stateWith({ catalog: { phase: content, locations: [berlin, athens, zurich], ...catalog }, ...patch }),
  });
const shownIds = () =>
  screen.getAllByTestId(/^picker\.card\./).map((card) => card.getAttribute('data-testid')!.slice('picker.card.'.length));

describe('the location picker', () => {
  it('takes the focus in its search field and dispatches every change', () => {
    const view = picker({});
    const search = screen.getByRole('searchbox', { name: 'Search locations' });
    expect(document.activeElement).toBe(search);
    fireEvent.change(search, { target: { value: 'ber' } });
    expect(view.actions).toEqual([{ type: 'catalog.searchChanged', query: 'ber' }]);
  });

  it.each([
    [true, [{ type: 'catalog.searchChanged', query: '' }]],
    [false, []],
  ])('closing a picker that forgets its search (%s) clears what was typed in it', (forgets, actions) => {
    const view = renderScreen(<LocationPicker forgetsSearch={forgets} />, {
      state: stateWith({ catalog: { phase: content, locations: [berlin], searchQuery: 'ber' } }),
    });
    view.unmount();
    expect(view.actions).toEqual(actions);
  });

  it('shows the catalog’s search and sort: recommended first, or by name', () => {
    picker({});
    expect(shownIds()).toEqual(['gr-ath', 'de-ber', 'ch-zrh']);
    cleanup();
    picker({ searchQuery: 'ger' });
    expect(shownIds()).toEqual(['de-ber']);
    cleanup();
    picker({ sortMode: 'name', locations: [zurich, berlin, athens] });
    expect(shownIds()).toEqual(['gr-ath', 'de-ber', 'ch-zrh']);
  });

  it('dispatches the chosen sort', () => {
    const view = picker({});
    fireEvent.click(screen.getByRole('radio', { name: 'Latency' }));
    expect(view.actions).toEqual([{ type: 'catalog.sortChanged', mode: 'latency' }]);
  });

  it('a choice measures the location first, then chooses it', () => {
    const view = picker({});
    fireEvent.click(screen.getByTestId('picker.choose.de-ber'));
    expect(view.actions).toEqual([
      { type: 'latency.measureRequested', locationIds: ['de-ber'], explicit: false },
      { type: 'catalog.locationChosen', locationId: 'de-ber' },
    ]);
  });

  it('the favourites-only toggle narrows the list to favourites', () => {
    picker({}, { favorites: { ids: ['gr-ath'] } });
    const toggle = screen.getByRole('button', { name: 'Favorites only' });
    fireEvent.click(toggle);
    expect(toggle.getAttribute('aria-pressed')).toBe('true');
    expect(shownIds()).toEqual(['gr-ath']);
  });

  it('counts the choosable locations in its header once loaded', () => {
    picker({ locations: [berlin, { ...athens, availability: 'unavailable' }] });
    expect(screen.getByText('1 online')).toBeTruthy();
  });

  it('an empty list says why', () => {
    picker({ searchQuery: 'nowhere' });
    expect(screen.getByRole('status').textContent).toBe('No locations are available.');
    cleanup();
    picker({ locations: [] });
    expect(screen.getByRole('status').textContent).toBe('No servers are available yet');
  });

  it.each([
    [true, true, 'favorites.emptySearch'],
    [true, false, 'favorites.empty'],
    [false, true, 'locations.empty'],
    [false, false, 'home.connectBlocked.noServers'],
  ])('empty text with favourites only %s and a narrowed list %s is %s', (favoritesOnly, narrowed, key) => {
    expect(pickerEmptyText(favoritesOnly, narrowed)).toBe(key);
  });
});

describe('the picker’s filter', () => {
  it('dispatches the chosen filter and shows it as a chip that removes only its own part', () => {
    const view = picker({
      filter: { availability: 'maintenance', recommendedOnly: true, protocolId: null },
      locations: [{ ...berlin, protocolIds: ['wireguard'] }],
    });
    fireEvent.click(screen.getByRole('button', { name: 'Delete: Maintenance' }));
    fireEvent.click(screen.getByRole('button', { name: 'Filter' }));
    fireEvent.click(screen.getByRole('menuitemradio', { name: 'wireguard' }));
    expect(view.actions).toEqual([
      { type: 'catalog.filterChanged', filter: { availability: 'all', recommendedOnly: true, protocolId: null } },
      { type: 'catalog.filterChanged', filter: { availability: 'maintenance', recommendedOnly: true, protocolId: 'wireguard' } },
    ]);
  });

  it('heads the menu’s availability and protocol sections, and is left out where the picker is not at its full height', () => {
    picker({ locations: [{ ...berlin, protocolIds: ['wireguard'] }] });
    fireEvent.click(screen.getByRole('button', { name: 'Filter' }));
    const menu = screen.getByRole('menu');
    const sections = [...menu.querySelectorAll('.ov-menu__section')].map((section) => section.textContent);
    expect(sections).toEqual(['Availability', 'Protocol']);
    cleanup();
    renderScreen(<LocationPicker filters={false} />, { state: stateWith({ catalog: { phase: content, locations: [berlin] } }) });
    expect(screen.queryByRole('button', { name: 'Filter' })).toBeNull();
    expect(screen.getByTestId('picker.sort')).toBeTruthy();
  });

  it('an active filter with no match says no locations match', () => {
    picker({ filter: { availability: 'unavailable', recommendedOnly: false, protocolId: null } });
    expect(screen.getByRole('status').textContent).toBe('No locations are available.');
  });
});
