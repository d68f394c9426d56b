import { CatalogueTable } from './catalogue-table';

// Every language loads when first needed: a page starts with the one it shows first (see `loadTextSet`), and
// another only when the settings or the user choose it. The texts that one feature's screens alone show come
// later still, with those screens.
export const catalogues = new CatalogueTable(
  {},
  {
    ru: () => import('./catalogues/ru'),
    en: () => import('./catalogues/en'),
    es: () => import('./catalogues/es'),
    pt: () => import('./catalogues/pt'),
    fr: () => import('./catalogues/fr'),
    de: () => import('./catalogues/de'),
  },
  // The own-server, split-tunnel and proxy screens' texts are the largest of any feature, and the settings pages
  // and the account's screens are seen later than the first screens: each part loads with its screens.
  {
    ownServers: () => import('./catalogues/own-servers/screens'),
    splitTunnel: () => import('./catalogues/split-tunnel/screens'),
    settingsPages: () => import('./catalogues/settings-pages/screens'),
    proxies: () => import('./catalogues/proxies/screens'),
    account: () => import('./catalogues/account/screens'),
  },
);
