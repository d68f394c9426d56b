import { act, cleanup, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { renderLive } from '../../test/live-screen';
import { PrivacyPage } from '../screens/settings/pages/PrivacyPage';
import { engineEventActions } from './events';

afterEach(cleanup);

// What the engine says about its connection mode reaches the store by its event and by the answers of
// "connection.mode.get" and "connection.mode.set"; both roads must leave the store something the page can show.
describe('a damaged connection-mode record', () => {
  const good = { mode: 'tun', activeMode: 'tun', canChange: true, supportedModes: ['tun', 'local_proxy'], listenAddress: '127.0.0.1:1080' };

  it.each<[string, Record<string, unknown>, string[]]>([
    [
      'a mode this client does not know among the supported ones',
      { supportedModes: ['tun', 'wireguard_direct', 'local_proxy'] },
      ['tun', 'local_proxy'],
    ],
    ['supported modes that are not texts', { supportedModes: [null, 7, {}, 'tun'] }, ['tun']],
    ['supported modes that are no list', { supportedModes: 'tun' }, []],
    ['a mode and a flag of the wrong kind', { mode: 7, activeMode: {}, canChange: 'yes', listenAddress: 1080 }, ['tun', 'local_proxy']],
  ])('%s', async (_name, patch, shown) => {
    const record = { ...good, ...patch };
    for (const road of ['event', 'answer'] as const) {
      const view = renderLive(<PrivacyPage onBack={() => {}} />, { engine: { 'connection.mode.get': { connectionMode: record } } });
      await act(async () => {
        view.store.dispatch({ type: 'service.linkChanged', link: 'ready' });
        if (road === 'event') {
          for (const action of engineEventActions({ event: 'connectionMode', seq: 1, connectionMode: record })) view.store.dispatch(action);
        }
      });
      const status = view.store.getState().settings.connectionMode.status;
      expect(status?.supportedModes ?? [], road).toEqual(shown);
      for (const member of ['mode', 'activeMode', 'listenAddress'] as const) {
        expect(status?.[member] === undefined || typeof status[member] === 'string', `${road} ${member}`).toBe(true);
      }
      expect(status?.canChange === undefined || typeof status.canChange === 'boolean', road).toBe(true);
      expect(screen.getAllByRole('radio').length, road).toBeGreaterThan(0);
      cleanup();
    }
  });
});
