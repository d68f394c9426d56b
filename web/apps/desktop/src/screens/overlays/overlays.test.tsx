import { cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { location } from '../../../test/locations';
import { renderScreen } from '../../../test/screen-harness';
import { stateWith } from '../../../test/store-harness';
import { initialConnection } from '../../store/slices/connection';
import { initialUpdate, type UpdateSlice } from '../../store/slices/update';
import type { Confirmation, Notice } from '../../store/shell/notices';
import { Overlays } from './Overlays';
import { ShellNotices } from './ShellNotices';
import { updatePanelModel } from './update-panel-model';

afterEach(cleanup);

const ready = { ...initialConnection, link: 'ready' as const };
const connected = { ...ready, reported: 'connected' as const };
const offer: Partial<UpdateSlice> = { phase: 'available', version: '2.1.0' };
const show = (patch: Parameters<typeof stateWith>[0]) => renderScreen(<Overlays />, { state: stateWith(patch) });
const escape = () => fireEvent.keyDown(document, { key: 'Escape' });

describe('the gates', () => {
  it.each([
    ['with the engine’s message', 'Back at six', 'Back at six'],
    ['without a message, in words of its own', null, 'This is unavailable right now.'],
  ])('maintenance %s: focuses retry, retries and quits', (_, message, shown) => {
    const view = show({ bootstrap: { completed: true, maintenance: { code: 'maintenance', message, untilUnixMs: null } } });
    const gate = screen.getByRole('alertdialog', { name: 'This location is under maintenance' });
    expect(within(gate).getByText(shown)).toBeTruthy();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Try again' }));
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    fireEvent.click(screen.getByRole('button', { name: 'Quit Ortavo' }));
    escape();
    expect(view.types()).toEqual(['bootstrap.retryRequested', 'shell.quitRequested']);
  });

  it('network blocked: reconnects or turns the kill switch off', () => {
    const view = show({ connection: { ...ready, reported: 'failed' as const, killSwitchEngaged: true, killSwitchMode: 'auto' } });
    expect(screen.getByTestId('gate.networkBlocked').getAttribute('role')).toBe('alertdialog');
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Reconnect' }));
    fireEvent.click(screen.getByRole('button', { name: 'Reconnect' }));
    fireEvent.click(screen.getByRole('button', { name: 'Turn off the kill switch' }));
    expect(view.types()).toEqual(['connection.serviceRetryRequested', 'connection.disarmRequested']);
  });

  it('a mandatory update while disconnected is a gate that Escape does not close', async () => {
    const view = show({ update: { ...offer, mandatory: true } });
    const gate = await screen.findByTestId('gate.update');
    expect(gate.getAttribute('role')).toBe('alertdialog');
    expect(within(gate).getByText('Update required')).toBeTruthy();
    expect(within(gate).getByText('Version 2.1.0')).toBeTruthy();
    expect(within(gate).queryByRole('button', { name: 'Later' })).toBeNull();
    escape();
    fireEvent.click(within(gate).getByRole('button', { name: 'Install' }));
    fireEvent.click(within(gate).getByRole('button', { name: 'Quit Ortavo' }));
    expect(view.types()).toEqual(['update.applyRequested', 'shell.quitRequested']);
  });

  it('a mandatory update while connected shows no gate; the offer warns of the drop', async () => {
    show({ connection: connected, update: { ...offer, mandatory: true } });
    const panel = await screen.findByTestId('update.offer');
    expect(screen.queryByTestId('gate.update')).toBeNull();
    expect(within(panel).getByText('This update is required. Installing it drops the connection for a moment.')).toBeTruthy();
  });
});

describe('the dialogs', () => {
  const quit: Confirmation = {
    titleKey: 'shell.quit.title',
    messageKey: 'shell.quit.systemProxyMessage',
    confirmKey: 'shell.quit.confirm',
    destructive: false,
    confirm: { type: 'shell.quitConfirmed' },
  };

  it('a confirmation focuses cancel, and Escape or cancel dismiss it while confirm accepts', () => {
    const view = show({ shell: { confirmation: quit } });
    const dialog = screen.getByRole('dialog', { name: 'Quit Ortavo?' });
    expect(within(dialog).getByText('The connection will be closed and the system proxy turned off.')).toBeTruthy();
    expect(document.activeElement).toBe(within(dialog).getByRole('button', { name: 'Cancel' }));
    escape();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Quit' }));
    expect(view.types()).toEqual(['shell.confirmationDismissed', 'shell.confirmationAccepted']);
    expect(within(dialog).getByRole('button', { name: 'Quit' }).getAttribute('data-tier')).toBe('primary');
  });

  it('a destructive confirmation draws its confirm button as a quiet danger button', () => {
    show({
      shell: {
        confirmation: {
          ...quit,
          destructive: true,
          titleKey: 'logs.clear.title',
          messageKey: 'logs.clear.message',
          confirmKey: 'logs.clear.confirm',
        },
      },
    });
    const confirm = screen.getByRole('button', { name: 'Clear' });
    expect([confirm.getAttribute('data-tier'), confirm.getAttribute('data-emphasis')]).toEqual(['tertiary', 'danger']);
  });

  it('the reconnect question names both places, an unknown id as itself', () => {
    const berlin = location('de-ber', { cityName: 'Berlin', countryName: 'Germany' });
    const view = show({
      catalog: { locations: [berlin] },
      connection: { ...connected, pendingReconnect: { currentLocationId: 'de-ber', targetLocationId: 'xx-gone' } },
    });
    expect(screen.getByTestId('reconnect.places').textContent).toBe('From Berlin, Germany to xx-gone');
    escape();
    fireEvent.click(screen.getByRole('button', { name: 'Reconnect' }));
    expect(view.types()).toEqual(['connection.reconnectDismissed', 'connection.reconnectConfirmed']);
  });

  it('the install confirmation is the update panel’s confirm variant', async () => {
    const view = show({
      update: { ...offer, phase: 'staged' },
      shell: { confirmation: { ...quit, confirm: { type: 'update.applyConfirmed' } } },
    });
    const panel = await screen.findByTestId('update.confirm');
    expect(within(panel).getByText('Install version 2.1.0?')).toBeTruthy();
    expect(document.activeElement).toBe(within(panel).getByRole('button', { name: 'Cancel' }));
    fireEvent.click(within(panel).getByRole('button', { name: 'Install and restart' }));
    escape();
    expect(view.types()).toEqual(['shell.confirmationAccepted', 'shell.confirmationDismissed']);
  });

  it('the offer postpones on Escape and on “Later”', async () => {
    const view = show({ update: offer });
    expect(within(await screen.findByTestId('update.offer')).getByText('Version 2.1.0')).toBeTruthy();
    escape();
    fireEvent.click(screen.getByRole('button', { name: 'Later' }));
    expect(view.types()).toEqual(['update.postponed', 'update.postponed']);
  });

  it('a rolled-back update cannot be applied again', () => {
    show({ update: { ...offer, phase: 'failed', safeErrorCode: 'update_install_rolled_back', postponedVersion: null } });
    expect(screen.queryByTestId('update.offer')).toBeNull();
    const model = updatePanelModel(
      { ...initialUpdate, ...offer, phase: 'failed', safeErrorCode: 'update_install_rolled_back' },
      'offer',
      false,
    );
    expect(model.body).toBe('update.rolledBack');
    expect(model.buttons).toContainEqual({ kind: 'apply', enabled: false });
  });
});

describe('the update panel model', () => {
  const model = (patch: Partial<UpdateSlice>, variant: 'offer' | 'required' | 'confirm' = 'offer', connected = false) =>
    updatePanelModel({ ...initialUpdate, ...offer, ...patch }, variant, connected);

  it.each([
    ['available', {}, 0, null, false],
    ['downloading', { phase: 'downloading', percent: 41.6 }, 0, 42, true],
    ['staged', { phase: 'staged' }, 1, null, false],
    ['applying', { phase: 'applying', serviceApplyPending: false }, 1, null, true],
    ['waiting for the download to apply', { applyWhenStaged: true }, 0, null, true],
    ['after the latest-version check failed', { safeErrorCode: 'update_latest_check_failed' }, null, null, false],
  ] as const)('%s: active step, percent and announcement', (_, patch, step, percent, announced) => {
    const m = model(patch as Partial<UpdateSlice>);
    expect([m.activeStep, m.progress?.percent ?? null, m.announceStep]).toEqual([step, percent, announced]);
  });

  it('while running offers no buttons and names the stage; the required gate still offers to quit', () => {
    expect(model({ phase: 'applying' }).buttons).toEqual([]);
    expect(model({ phase: 'applying' }).title.key).toBe('update.progress.applying');
    expect(model({ phase: 'applying', mandatory: true }, 'required').buttons).toEqual([{ kind: 'quit' }]);
  });

  it('a required update that cannot apply here leads to the website', () => {
    const m = model(
      {
        phase: 'failed',
        selfApplyRefused: true,
        safeErrorCode: 'update_install_rolled_back',
        storeUrl: 'https://ortavo.test/get',
        mandatory: true,
      },
      'required',
    );
    expect(m.body).toBe('update.rolledBack');
    expect(m.buttons).toEqual([{ kind: 'download' }, { kind: 'quit' }]);
    expect(model({ selfApplyRefused: true, storeUrl: 'https://ortavo.test/get', mandatory: true }, 'required').body).toBe(
      'update.mandatory.manualMessage',
    );
  });
});

describe('the notices', () => {
  const notice = (index: number): Notice => ({
    id: `n${index}`,
    sequence: index,
    tone: 'info' as const,
    titleKey: 'update.installed',
    messageKey: null,
    safeCode: null,
    actionKey: index === 1 ? 'common.retry' : null,
    action: index === 1 ? { type: 'bootstrap.retryRequested' } : null,
  });

  it('shows three of five, and an action dispatches and then dismisses its notice', () => {
    const state = stateWith({ shell: { notices: [1, 2, 3, 4, 5].map(notice), noticeSequence: 5 } });
    const view = renderScreen(<ShellNotices />, { state });
    expect(screen.getAllByTestId(/^notice\.n\d$/).map((element) => element.getAttribute('data-testid'))).toEqual([
      'notice.n1',
      'notice.n2',
      'notice.n3',
    ]);
    fireEvent.click(screen.getByTestId('notice.n1.action'));
    fireEvent.click(screen.getByTestId('notice.n2.dismiss'));
    expect(view.actions).toEqual([
      { type: 'bootstrap.retryRequested' },
      { type: 'shell.noticeDismissed', id: 'n1', sequence: 1 },
      { type: 'shell.noticeDismissed', id: 'n2', sequence: 2 },
    ]);
    view.setState(stateWith({ shell: { notices: [1, 3, 4, 5].map(notice), noticeSequence: 5 } }));
    expect(screen.getByTestId('notice.n4')).toBeTruthy();
  });
});
