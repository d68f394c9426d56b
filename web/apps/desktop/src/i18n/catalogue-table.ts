import { i18nErrors } from './errors';
import type { LanguageCode } from './languages';

/** One language's texts: a flat map from key (plural keys with their suffix) to text. */
export type Catalogue = Readonly<Record<string, string>>;

export type CatalogueLoader = () => Promise<{ default: Catalogue }>;

/**
 * The catalogues a page has, and the loads of the others. A load is started once per language and
 * shared by every caller; a failed load stays recorded, so asking again gives the same failure
 * until the page is reloaded (a flaky chunk must not flip the interface back and forth).
 */
export class CatalogueTable {
  readonly #loaded = new Map<string, Catalogue>();
  readonly #loads = new Map<string, Promise<Catalogue>>();
  readonly #loaders: Readonly<Record<string, CatalogueLoader>>;

  constructor(bundled: Partial<Record<LanguageCode, Catalogue>>, loaders: Readonly<Record<string, CatalogueLoader>>) {
    for (const [code, catalogue] of Object.entries(bundled)) this.#loaded.set(code, catalogue);
    this.#loaders = loaders;
  }

  get(code: string): Catalogue | undefined {
    return this.#loaded.get(code);
  }

  isLoaded(code: string): boolean {
    return this.#loaded.has(code);
  }

  load(code: string): Promise<Catalogue> {
    const loaded = this.#loaded.get(code);
    if (loaded) return Promise.resolve(loaded);
    const running = this.#loads.get(code);
    if (running) return running;
    const loader = Object.hasOwn(this.#loaders, code) ? this.#loaders[code] : undefined;
    if (!loader) return Promise.reject(i18nErrors.noLoader(code));
    const load = loader().then((module) => {
      this.#loaded.set(code, module.default);
      return module.default;
    });
    this.#loads.set(code, load);
    return load;
  }
}
