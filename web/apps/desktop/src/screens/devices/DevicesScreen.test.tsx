import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { renderLive } from '../../../test/live-screen';
import { renderScreen } from '../../../test/screen-harness';
import { settle, stateWith } from '../../../test/store-harness';
import { createI18n } from '../../i18n/text-set';
import type { Device } from '../../store/records/account';
import { Overlays } from '../overlays/Overlays';
import { DevicesScreen } from './DevicesScreen';

afterEach(cleanup);

const device = (id: string, patch: Partial<Device> = {}): Device => ({
  id,
  name: id,
  platform: 'android',
  lastSeenUnixMs: null,
  isCurrent: false,
  trafficUsedBytes: null,
  ...patch,
});
const signedIn = (devices: Partial<ReturnType<typeof stateWith>['devices']>) =>
  stateWith({
    session: { isAuthenticated: true },
    auth: { access: 'account' },
    connection: { link: 'ready' },
    devices: { phase: { kind: 'content' }, devices: [device('desk', { platform: 'linux', isCurrent: true }), device('Pixel')], ...devices },
  });

describe('the devices screen', () => {
  it.each([
    [
      'a limit of 5 with 3 devices: two free slots grouped into one key',
      { limit: 5, devices: [device('a'), device('b'), device('c')] },
      '2 free slots',
      1,
    ],
    ['a limit of 0 with nothing to free counts the devices', { limit: 0 }, '2 devices', 0],
    ['slots to free: the bay is full', { limit: 1, slotsToFree: 1 }, 'All slots are taken', 0],
  ])('%s', (_name, patch, headline, vacantKeys) => {
    const view = renderScreen(<DevicesScreen />, { state: signedIn(patch) });
    expect(screen.getByTestId('devices.headline').textContent).toBe(headline);
    expect(view.container.querySelectorAll('.ov-devices__key[data-vacant]')).toHaveLength(vacantKeys);
  });

  it('puts the current computer first, named as this computer', () => {
    renderScreen(<DevicesScreen />, {
      state: signedIn({ devices: [device('Pixel'), device('desk', { platform: 'linux', isCurrent: true })] }),
    });
    const keys = screen.getAllByRole('button', { pressed: undefined }).filter((button) => button.classList.contains('ov-devices__key'));
    expect(keys.map((key) => key.textContent)).toEqual(['This computer', 'Pixel']);
  });

  it('revoking asks first: Cancel holds the focus, Escape dismisses, nothing is sent', async () => {
    const view = renderLive(
      <>
        <DevicesScreen />
        <Overlays />
      </>,
      { initial: signedIn({}), engine: { 'devices.revoke': {} } },
    );
    fireEvent.click(screen.getByRole('button', { name: 'Pixel' }));
    fireEvent.click(screen.getByTestId('devices.revoke.Pixel'));
    const dialog = screen.getByRole('dialog', { name: 'Remove this device?' });
    expect(document.activeElement).toBe(screen.getByTestId('confirmation.cancel'));
    act(() => {
      dialog.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    });
    expect(screen.queryByRole('dialog')).toBeNull();
    await settle();
    expect(view.calls).toEqual([]);
    expect(view.store.getState().devices.pendingRevokeId).toBeNull();
  });

  it('a confirmed revocation reaches the engine once and the device leaves the bay', async () => {
    const view = renderLive(
      <>
        <DevicesScreen />
        <Overlays />
      </>,
      { initial: signedIn({ limit: 5 }), engine: { 'devices.revoke': {} } },
    );
    fireEvent.click(screen.getByRole('button', { name: 'Pixel' }));
    fireEvent.click(screen.getByTestId('devices.revoke.Pixel'));
    fireEvent.click(screen.getByTestId('confirmation.confirm'));
    await act(settle);
    expect(view.calls).toEqual([{ op: 'devices.revoke', params: { deviceId: 'Pixel' } }]);
    expect(screen.queryByRole('button', { name: 'Pixel' })).toBeNull();
    expect(screen.getByTestId('devices.headline').textContent).toBe('4 free slots');
  });

  it('renaming: Escape cancels, Save sends the new name', () => {
    const view = renderScreen(<DevicesScreen />, { state: signedIn({ renamingDeviceId: 'desk' }) });
    const field = screen.getByTestId('devices.rename.field') as HTMLInputElement;
    expect(document.activeElement).toBe(field);
    fireEvent.change(field, { target: { value: 'Office desk' } });
    fireEvent.click(screen.getByTestId('devices.rename.save'));
    act(() => {
      field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    });
    expect(view.actions).toEqual([
      { type: 'devices.renameSubmitted', deviceId: 'desk', name: 'Office desk' },
      { type: 'devices.renameCancelled' },
    ]);
  });

  it('shows a guest the invitation instead of the bay, in Russian too', () => {
    const view = renderScreen(<DevicesScreen />, { state: stateWith({ auth: { access: 'guest' } }), locale: 'ru' });
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe(createI18n('ru').t('devices.title'));
    expect(screen.queryByTestId('devices.headline')).toBeNull();
    fireEvent.click(screen.getByTestId('invitation.devices'));
    expect(view.types()).toEqual(['auth.signInPresented']);
  });
});
