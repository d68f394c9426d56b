import { catalogues } from '../src/i18n';

// The own-server, split-tunnel, proxy and account screens' and the settings pages' texts load with their settings
// routes; a test that renders those screens directly imports this module, which loads them first, as the route does.
await Promise.all(['ownServers', 'splitTunnel', 'settingsPages', 'proxies', 'account'].map((part) => catalogues.loadPart(part)));
