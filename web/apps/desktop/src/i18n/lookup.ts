import type { CatalogueTable } from './catalogue-table';
import { catalogues } from './catalogues';
import { FALLBACK_LANGUAGE } from './languages';

/** Rewrites every segment from kebab or snake case to camelCase: "no_answer" → "noAnswer". */
export function camelCaseKey(key: string): string {
  return key
    .split('.')
    .map((segment) => segment.replace(/[-_]+([a-z0-9])/g, (_, next: string) => next.toUpperCase()))
    .join('.');
}

/**
 * The lookup for store code that runs outside views: the text in the language's loaded catalogue,
 * else in English, else the key itself. It neither fills placeholders nor picks plural forms.
 */
export function lookupText(key: string, code: string, table: CatalogueTable = catalogues): string {
  const normalized = camelCaseKey(key);
  for (const language of [code, FALLBACK_LANGUAGE]) {
    const catalogue = table.get(language);
    const text = catalogue && Object.hasOwn(catalogue, normalized) ? catalogue[normalized] : undefined;
    if (text) return text;
  }
  return key;
}
