import { cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { renderScreen } from '../../../test/screen-harness';
import { stateWith } from '../../../test/store-harness';
import { initialUpdate, type UpdateSlice } from '../../store/slices/update';
import { UpdateCard, updateStatusLine } from './UpdateCard';

afterEach(cleanup);

describe('the hub’s update card', () => {
  it.each([
    ['checking', { manualCheck: 'checking' }, { key: 'update.status.checking' }],
    ['a failed check with a known reason', { manualCheck: 'failed', safeErrorCode: 'repo_cache' }, { key: 'update.status.repoCache' }],
    ['a failed check without one', { phase: 'checkFailed', safeErrorCode: 'E_UNAVAILABLE' }, { key: 'update.status.checkFailed' }],
    ['an available version', { phase: 'available', version: '2.0.0' }, { key: 'update.available.title', version: '2.0.0' }],
    ['a check that found nothing', { manualCheck: 'upToDate' }, { key: 'update.status.upToDate' }],
    ['nothing to say', {}, null],
  ] as const)('says what %s means', (_, patch, line) => {
    expect(updateStatusLine({ ...initialUpdate, ...(patch as Partial<UpdateSlice>) })).toEqual(line);
  });

  it('shows the version, checks on request and is disabled while checking', () => {
    const view = renderScreen(<UpdateCard />, {
      state: stateWith({ settings: { appVersion: '1.0.106' }, update: { phase: 'available', version: '2.0.0' } }),
    });
    expect(screen.getByText('1.0.106')).toBeTruthy();
    expect(screen.getByTestId('settings.about.status').textContent).toBe('Update available: 2.0.0');
    fireEvent.click(screen.getByRole('button', { name: 'Check for updates' }));
    expect(view.types()).toEqual(['update.manualCheckRequested']);
    view.setState(stateWith({ update: { manualCheck: 'checking' } }));
    expect(screen.getByRole('button', { name: /Checking…/ })).toHaveProperty('disabled', true);
  });
});
