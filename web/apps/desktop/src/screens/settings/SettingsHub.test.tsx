import { cleanup, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { location } from '../../../test/locations';
import { renderScreen } from '../../../test/screen-harness';
import { stateWith } from '../../../test/store-harness';
import { SettingsHub } from './SettingsHub';

afterEach(cleanup);

const berlin = location('de-ber', { cityName: 'Berlin', countryName: 'Germany', countryCode: 'DE' });

const hub = (connection: Record<string, unknown>, variantsSupported = true) =>
  renderScreen(<SettingsHub openRoute={() => {}} />, {
    state: stateWith({
      catalog: { phase: { kind: 'content' }, locations: [berlin], selectedLocationId: 'de-ber' },
      connection: { link: 'ready', locationId: 'de-ber', ...connection },
      bootstrap: { variantsSupported },
    }),
  });
const protocolLine = () => screen.queryByTestId('settings.selected_server.protocol');

describe('the hub’s connection summary', () => {
  it.each([
    ['AmneziaWG in full', { protocolId: 'awg', grantedVariantId: 'stealth' }, 'AmneziaWG 2 · Stealth masking'],
    ['AmneziaWG 3 in full', { protocolId: 'awg3', grantedVariantId: null }, 'AmneziaWG 3 · Basic masking'],
    [
      'other protocols by their short names',
      { protocolId: 'vless_reality', grantedVariantId: 'standard' },
      'VLESS Reality · Standard masking',
    ],
    ['an unknown protocol by its id', { protocolId: 'quantum', grantedVariantId: 'x', grantedVariantLabel: ' Fog ' }, 'quantum · Fog'],
  ])('names the protocol and the masking level while connected: %s', (_, connection, text) => {
    hub({ reported: 'connected', ...connection });
    expect(protocolLine()?.textContent).toBe(text);
  });

  it('announces the masking level as the one in use, and names none where the engine has no variants', () => {
    hub({ reported: 'connected', protocolId: 'awg', grantedVariantId: 'stealth' });
    expect(screen.getByLabelText('Masking in use: Stealth masking')).toBeTruthy();
    cleanup();
    hub({ reported: 'connected', protocolId: 'awg', grantedVariantId: null }, false);
    expect(protocolLine()?.textContent).toBe('AmneziaWG 2');
  });

  it('shows neither while not connected', () => {
    hub({ reported: 'disconnected', protocolId: 'awg', grantedVariantId: 'stealth' });
    expect(protocolLine()).toBeNull();
  });
});
