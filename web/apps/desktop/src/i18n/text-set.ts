import type { Catalogue, CatalogueTable } from './catalogue-table';
import { catalogues } from './catalogues';
import { i18nErrors } from './errors';
import { FALLBACK_LANGUAGE, isLanguageCode, languageOf, PLURAL_SUFFIX, type LanguageCode } from './languages';

export type TextValue = string | number;
export type TextValues = Readonly<Record<string, TextValue | null | undefined>>;

/** The text set that views and effect handlers use. */
export interface I18n {
  readonly locale: LanguageCode;
  /** The text of a key in the current language (English when missing and loaded: every catalogue holds every key), placeholders filled;
   *  with a `count` value, the plural form for that count. Throws for a key no catalogue has. */
  t(key: string, values?: TextValues): string;
  /** Whether the key is one of the build's keys (plural base keys count, suffixed ones do not). */
  has(key: string): boolean;
  /** Switches to one of the six languages, loading its catalogue first when needed. */
  changeLanguage(code: string): Promise<void>;
  /** Called after every change of language; returns the remover. */
  subscribe(listener: () => void): () => void;
}

const pluralRulesByCode = new Map<string, Intl.PluralRules>();

function pluralRules(code: LanguageCode): Intl.PluralRules {
  let rules = pluralRulesByCode.get(code);
  if (!rules) {
    rules = new Intl.PluralRules(code);
    pluralRulesByCode.set(code, rules);
  }
  return rules;
}

/** Fails when the runtime cannot tell apart every plural form this language's texts carry. */
export function assertPluralRules(code: LanguageCode): void {
  const known = new Intl.PluralRules(code).resolvedOptions().pluralCategories as readonly string[];
  const missing = languageOf(code).pluralCategories.filter((category) => !known.includes(category));
  if (missing.length > 0) throw i18nErrors.incompletePluralRules(code, missing);
}

const keyLists = new WeakMap<Catalogue, ReadonlySet<string>>();

/** The build's key list, read off a catalogue that holds every key: English's, else the language's in use. */
function keyList(catalogue: Catalogue | undefined): ReadonlySet<string> {
  if (!catalogue) return new Set();
  let keys = keyLists.get(catalogue);
  if (!keys) {
    keys = new Set(Object.keys(catalogue).map((key) => key.replace(PLURAL_SUFFIX, '')));
    keyLists.set(catalogue, keys);
  }
  return keys;
}

function textIn(catalogue: Catalogue | undefined, key: string): string | undefined {
  if (!catalogue || !Object.hasOwn(catalogue, key)) return undefined;
  const text = catalogue[key];
  return text ? text : undefined;
}

/** Puts values in for "{{name}}" placeholders, as they are (views render texts as plain text). */
export function fillPlaceholders(text: string, values: TextValues): string {
  return text.replace(/\{\{(\w+)\}\}/g, (placeholder, name: string) => {
    const value = Object.hasOwn(values, name) ? values[name] : undefined;
    return value === undefined || value === null ? placeholder : String(value);
  });
}

export function createI18n(code: string = 'ru', table: CatalogueTable = catalogues): I18n {
  if (!isLanguageCode(code)) throw i18nErrors.unsupportedLocale(code);
  if (!table.isLoaded(code)) throw i18nErrors.notLoaded(code);
  assertPluralRules(code);

  let current: LanguageCode = code;
  // A later request overtakes an earlier one whose catalogue is still loading.
  let generation = 0;
  const listeners = new Set<() => void>();

  const textFor = (language: LanguageCode, key: string, count: number | undefined) => {
    const full = count === undefined ? key : `${key}_${pluralRules(language).select(count)}`;
    return textIn(table.get(language), full);
  };

  return {
    get locale() {
      return current;
    },
    t(key, values) {
      const rawCount = values?.count;
      const count = rawCount === undefined || rawCount === null ? undefined : Number(rawCount);
      const text = textFor(current, key, count) ?? (current === FALLBACK_LANGUAGE ? undefined : textFor(FALLBACK_LANGUAGE, key, count));
      if (text === undefined) throw i18nErrors.missingText(key, current);
      return values ? fillPlaceholders(text, values) : text;
    },
    has(key) {
      return keyList(table.get(FALLBACK_LANGUAGE) ?? table.get(current)).has(key);
    },
    async changeLanguage(next) {
      if (!isLanguageCode(next)) throw i18nErrors.unsupportedLocale(next);
      const request = ++generation;
      if (!table.isLoaded(next)) await table.load(next);
      if (request !== generation) return;
      assertPluralRules(next);
      if (next === current) return;
      current = next;
      for (const listener of [...listeners]) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

/** A text set for a language whose catalogue may not be loaded yet: the page's first, loaded before it shows. */
export async function loadTextSet(code: string, table: CatalogueTable = catalogues): Promise<I18n> {
  if (!isLanguageCode(code)) throw i18nErrors.unsupportedLocale(code);
  await table.load(code);
  return createI18n(code, table);
}
