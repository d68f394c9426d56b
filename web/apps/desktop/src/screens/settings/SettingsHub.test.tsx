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

describe('the hub’s account row', () => {
  const now = Date.now();
  const day = 86_400_000;
  const account = (session: Record<string, unknown>) =>
    renderScreen(<SettingsHub openRoute={() => {}} />, {
      state: stateWith({
        session: { isAuthenticated: true, ortavoId: 'OV-1234', accountLabel: 'me@example.org', ...session },
        auth: { access: 'account' },
      }),
    });
  const row = () => screen.getByTestId('settings.account');

  it.each([
    ['never subscribed', { standing: 'none' }, 'No plan yet', false],
    ['lapsed', { standing: 'expired' }, 'Plan ended', true],
    ['held', { standing: 'suspended' }, 'Suspended', true],
    ['ending within a week', { standing: 'active', expiresAtUnixMs: now + 3 * day }, '3 days left', true],
    ['a plan with days known', { standing: 'active', planName: 'Pro', expiresAtUnixMs: now + 40 * day }, 'Pro · 40 days left', false],
    ['a trial without an end', { standing: 'trial' }, 'Trial', false],
    ['standing unknown', { standing: 'unknown' }, 'OV-1234', false],
  ])('sums up the standing: %s', (_, session, text, warning) => {
    account(session);
    expect(row().textContent).toContain(text);
    expect(row().dataset.tone === 'warning').toBe(warning);
    expect(row().title).toBe('OV-1234');
  });
});

describe('the hub’s about group', () => {
  it('keeps the licences behind a disclosure that names them and credits the place data', () => {
    renderScreen(<SettingsHub openRoute={() => {}} />, { state: stateWith({}) });
    const licences = screen.getByTestId('settings.licences');
    expect(licences.tagName).toBe('DETAILS');
    expect(licences.querySelector('summary')?.textContent).toBe('Open-source licences');
    expect(licences.textContent).toContain('GeoNames');
  });
});
