import { cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderScreen } from '../../../test/screen-harness';
import { stateWith } from '../../../test/store-harness';
import { SettingsTab } from './SettingsTab';

afterEach(cleanup);

function show(route: string) {
  const actions = { openRoute: vi.fn(), back: vi.fn(), pushNotifications: vi.fn(), depth: 1 };
  const view = renderScreen(<SettingsTab actions={actions} />, {
    state: stateWith({ shell: { activeTab: 'settings', settingsRoute: route } }),
  });
  return { ...view, actions };
}

describe('a settings route without a screen of its own', () => {
  // The proxy's profile, rotation and share live inside the "proxy" route; these routes only name them.
  it.each([
    ['proxyDetail:p-17', 'proxyDetail', 'Proxy profile'],
    ['proxyRotation:p-17', 'proxyRotation', 'Address rotation'],
    ['proxyShare:p-17', 'proxyShare', 'Share proxy'],
  ])('%s shows its title, its parameter and the route, and goes back', (route, name, title) => {
    const view = show(route);
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe(title);
    expect(screen.getByText('p-17')).toBeTruthy();
    expect(screen.getByText(route)).toBeTruthy();
    fireEvent.click(screen.getByTestId(`settings.${name}.back`));
    expect(view.actions.back).toHaveBeenCalledOnce();
  });

  it('the proxy route itself shows the proxy screen', async () => {
    show('proxy');
    expect(await screen.findByTestId('settings.proxy')).toBeTruthy();
    expect(screen.queryByText('proxy')).toBeNull();
  });
});

describe('a feature route whose texts load with its screen', () => {
  // The texts come with the screen, never after it: one missing at the first render would throw.
  it('the own-server route shows its screen in words of its own', async () => {
    show('serverDeploy');
    const page = await screen.findByTestId('ownServers');
    expect(within(page).getByText('Add your first server')).toBeTruthy();
    expect(within(page).getByRole('radiogroup', { name: 'How to add a server' })).toBeTruthy();
  });

  it('the split-tunnel route shows its screen in words of its own', async () => {
    show('splitTunnel');
    const page = await screen.findByTestId('splitTunnel');
    const tabs = within(page).getByRole('radiogroup', { name: 'Split tunnelling' });
    for (const name of ['Mode', 'Sets', 'Scan']) expect(within(tabs).getByText(name)).toBeTruthy();
  });

  it.each([
    'personalization',
    'privacy',
    'diagnostics',
    'journal',
    'notifications',
    'proxy',
    'proxyImport',
    'proxyJournal',
    'account',
    'accountDelete',
  ])('the %s page shows whole', async (route) => {
    show(route);
    const page = await screen.findByTestId(`settings.${route}`);
    expect(page.textContent).not.toBe('');
  });
});
