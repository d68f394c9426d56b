import { i18nErrors } from './errors';
import type { LanguageCode } from './languages';

/** One language's texts: a flat map from key (plural keys with their suffix) to text. */
export type Catalogue = Readonly<Record<string, string>>;

export type CatalogueLoader = () => Promise<{ default: Catalogue }>;

/** A feature's texts in Russian and English (the other languages carry them in their own script). */
export type TextPartLoader = () => Promise<{ default: Partial<Record<LanguageCode, Catalogue>> }>;

/** A catalogue with a part's texts in it; the catalogue's own entries win, as they do over the parts it spreads in itself. */
function withPart(catalogue: Catalogue, texts: Catalogue | undefined): Catalogue {
  return texts ? { ...texts, ...catalogue } : catalogue;
}

/**
 * The catalogues a page has, and the loads of the others. A load is started once per language and
 * shared by every caller; a failed load stays recorded, so asking again gives the same failure
 * until the page is reloaded (a flaky chunk must not flip the interface back and forth).
 */
export class CatalogueTable {
  readonly #loaded = new Map<string, Catalogue>();
  readonly #loads = new Map<string, Promise<Catalogue>>();
  readonly #loaders: Readonly<Record<string, CatalogueLoader>>;
  readonly #partLoaders: Readonly<Record<string, TextPartLoader>>;
  readonly #parts = new Map<string, Promise<void>>();
  /** The texts of the parts loaded so far, for a language that loads after them. */
  readonly #partTexts: Partial<Record<LanguageCode, Catalogue>>[] = [];

  constructor(
    bundled: Partial<Record<LanguageCode, Catalogue>>,
    loaders: Readonly<Record<string, CatalogueLoader>>,
    parts: Readonly<Record<string, TextPartLoader>> = {},
  ) {
    for (const [code, catalogue] of Object.entries(bundled)) this.#loaded.set(code, catalogue);
    this.#loaders = loaders;
    this.#partLoaders = parts;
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
      let catalogue = module.default;
      for (const texts of this.#partTexts) catalogue = withPart(catalogue, texts[code as LanguageCode]);
      this.#loaded.set(code, catalogue);
      return catalogue;
    });
    this.#loads.set(code, load);
    return load;
  }

  /**
   * Adds a feature's texts to the shipped catalogues, loading them once (a failure stays recorded, as a
   * language's does). Until then neither `t` nor `has` knows those keys, so the feature's screens load through
   * `withTexts` and nothing outside them names the keys.
   */
  loadPart(name: string): Promise<void> {
    const running = this.#parts.get(name);
    if (running) return running;
    const loader = Object.hasOwn(this.#partLoaders, name) ? this.#partLoaders[name] : undefined;
    if (!loader) return Promise.reject(i18nErrors.noTextsLoader(name));
    const load = loader().then((module) => {
      this.#partTexts.push(module.default);
      for (const [code, catalogue] of this.#loaded) this.#loaded.set(code, withPart(catalogue, module.default[code as LanguageCode]));
    });
    this.#parts.set(name, load);
    return load;
  }

  /** A module loader that resolves only once the part's texts are in, for a screen that shows them. */
  withTexts<T>(name: string, load: () => Promise<T>): () => Promise<T> {
    return () => Promise.all([load(), this.loadPart(name)]).then(([module]) => module);
  }
}
