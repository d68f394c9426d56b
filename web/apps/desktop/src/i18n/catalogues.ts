import { CatalogueTable } from './catalogue-table';
import en from './catalogues/en';
import ru from './catalogues/ru';

// Russian and English ship inside the main script: the first text set of every page is Russian
// and English is the fallback of every lookup, so neither may wait for a load. Only the texts that
// one feature's screens alone show come later, with those screens.
export const catalogues = new CatalogueTable(
  { ru, en },
  {
    es: () => import('./catalogues/es'),
    pt: () => import('./catalogues/pt'),
    fr: () => import('./catalogues/fr'),
    de: () => import('./catalogues/de'),
  },
  // The own-server and split-tunnel screens' texts are the largest of any feature: they load with those screens.
  {
    ownServers: () => import('./catalogues/own-servers/screens'),
    splitTunnel: () => import('./catalogues/split-tunnel/screens'),
  },
);
