// The catalogue check: every language holds every key, no text is empty, placeholders agree
// between languages, plural keys carry the forms each language needs, and every key that the
// source names literally exists. Run by the test suite (src/i18n/catalogue-check.test.ts).

import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { PLURAL_SUFFIX } from '../src/i18n/languages';
import { camelCaseKey } from '../src/i18n/lookup';

export type Catalogues = Readonly<Record<string, Readonly<Record<string, string>>>>;
export type PluralCategoriesByLanguage = Readonly<Record<string, readonly string[]>>;

const PLACEHOLDER = /\{\{(\w+)\}\}/g;

function placeholders(text: string): string {
  return [...new Set([...text.matchAll(PLACEHOLDER)].map((match) => match[1]!))].sort().join(',');
}

interface KeyForms {
  /** The plain text, when the language holds the key without a plural suffix. */
  plain?: string;
  /** Plural category → text. */
  plural: Map<string, string>;
}

function formsByKey(catalogue: Readonly<Record<string, string>>): Map<string, KeyForms> {
  const forms = new Map<string, KeyForms>();
  for (const [key, text] of Object.entries(catalogue)) {
    const suffix = PLURAL_SUFFIX.exec(key);
    const base = suffix ? key.slice(0, suffix.index) : key;
    const entry: KeyForms = forms.get(base) ?? { plural: new Map() };
    if (suffix) entry.plural.set(suffix[1]!, text);
    else entry.plain = text;
    forms.set(base, entry);
  }
  return forms;
}

/** Problems in the catalogues, one line each; English is the reference for placeholders. */
export function checkCatalogues(catalogues: Catalogues, categories: PluralCategoriesByLanguage): string[] {
  const problems: string[] = [];
  const languages = Object.keys(catalogues);
  const forms = new Map(languages.map((language) => [language, formsByKey(catalogues[language]!)]));

  const allKeys = new Set<string>();
  const pluralKeys = new Set<string>();
  for (const byKey of forms.values()) {
    for (const [key, entry] of byKey) {
      allKeys.add(key);
      if (entry.plural.size > 0) pluralKeys.add(key);
    }
  }

  for (const language of languages) {
    for (const [key, text] of Object.entries(catalogues[language]!)) {
      if (text.trim() === '') problems.push(`${language}: empty text for '${key}'`);
    }
  }

  const reference = forms.get('en');
  for (const key of [...allKeys].sort()) {
    const referenceEntry = reference?.get(key);
    const referenceText = referenceEntry?.plain ?? referenceEntry?.plural.get('other');
    const expected = referenceText === undefined ? undefined : placeholders(referenceText);
    for (const language of languages) {
      const entry = forms.get(language)!.get(key);
      if (!entry) {
        problems.push(`${language}: missing '${key}'`);
        continue;
      }
      const texts: [string, string][] = [];
      if (pluralKeys.has(key)) {
        if (entry.plain !== undefined) problems.push(`${language}: '${key}' is plural elsewhere but plain here`);
        const needed = categories[language] ?? [];
        for (const category of needed) {
          if (!entry.plural.has(category)) problems.push(`${language}: '${key}' lacks the plural form '${category}'`);
        }
        for (const [category, text] of entry.plural) {
          if (!needed.includes(category)) problems.push(`${language}: '${key}_${category}' is not a form of this language`);
          texts.push([`${key}_${category}`, text]);
        }
      } else if (entry.plain !== undefined) {
        texts.push([key, entry.plain]);
      }
      if (expected === undefined) continue;
      for (const [fullKey, text] of texts) {
        const found = placeholders(text);
        if (found !== expected) {
          problems.push(`${language}: '${fullKey}' has placeholders {${found}} where English has {${expected}}`);
        }
      }
    }
  }
  return problems;
}

// A call of t, translate or lookupText whose first argument is a plain string literal.
const KEY_CALL = /(?<![\w$])(?:t|translate|lookupText)\(\s*(['"`])([A-Za-z][\w.-]*)\1/g;

/** The keys that a source text names literally in text lookups. */
export function sourceKeys(source: string): string[] {
  return [...source.matchAll(KEY_CALL)].map((match) => match[2]!);
}

function sourceFiles(dir: string): string[] {
  const files: string[] = [];
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) files.push(...sourceFiles(path));
    else if (/\.(ts|tsx)$/.test(name) && !/\.test\.(ts|tsx)$/.test(name)) files.push(path);
  }
  return files;
}

/** Keys named in the source under `root` (tests excluded) that no catalogue holds. */
export function unknownSourceKeys(root: string, catalogues: Catalogues): string[] {
  const known = new Set<string>();
  for (const catalogue of Object.values(catalogues)) {
    for (const key of Object.keys(catalogue)) known.add(key.replace(PLURAL_SUFFIX, ''));
  }
  const problems: string[] = [];
  for (const file of sourceFiles(root)) {
    for (const key of sourceKeys(readFileSync(file, 'utf8'))) {
      if (!known.has(key) && !known.has(camelCaseKey(key))) {
        problems.push(`${relative(root, file)}: no catalogue has '${key}'`);
      }
    }
  }
  return problems;
}

// A quoted text that reads as a key ("serverDeploy.list.title"), and one that is the fixed start of a computed key
// ('serverDeploy.failure.' + code, `serverDeploy.stage.${stage}`). A start of one segment only ("settings.") also
// begins test ids and action types, so it counts only where it is the key of a text lookup itself.
const KEY_TEXT = /['"`]([A-Za-z][\w-]*(?:\.[\w-]+)+)['"`]/g;
const KEY_HEAD = /['"`]([A-Za-z][\w-]*(?:\.[\w-]+)+\.)(?:['"]\s*\+|\$\{)/g;
const LOOKUP_HEAD = /(?<![\w$])(?:t|translate|lookupText)\(\s*['"`]([A-Za-z][\w-]*\.)(?:['"]\s*\+|\$\{)/g;

/** The keys of `keys` (plural forms by their base key) that a source text names, literally or as the fixed start of a
 *  computed key. */
export function keysNamedIn(source: string, keys: Iterable<string>): string[] {
  const named = new Set([...source.matchAll(KEY_TEXT)].map((match) => camelCaseKey(match[1]!)));
  const heads = [...source.matchAll(KEY_HEAD), ...source.matchAll(LOOKUP_HEAD)].map((match) => camelCaseKey(match[1]!));
  const wanted = new Set([...keys].map((key) => key.replace(PLURAL_SUFFIX, '')));
  return [...wanted].filter((key) => named.has(key) || heads.some((head) => key.startsWith(head)));
}

const STATIC_IMPORT = /^\s*(?:import|export)\s+(?:[^'"]*?\s+from\s+)?['"](\.[^'"]+)['"]/gm;

/** The source files that `file` imports statically (relative imports and re-exports). */
function staticImports(file: string): string[] {
  return [...readFileSync(file, 'utf8').matchAll(STATIC_IMPORT)].flatMap((match) => {
    const base = resolve(dirname(file), match[1]!);
    const found = [base, `${base}.ts`, `${base}.tsx`, join(base, 'index.ts')].find((candidate) => {
      try {
        return statSync(candidate).isFile();
      } catch {
        return false;
      }
    });
    return found ? [found] : [];
  });
}

/**
 * The keys of `keys` that source files outside the folders `inside` (paths relative to `root`; tests and the
 * catalogues excluded) name, one line per file and key. Texts that load only with their screens must be named by
 * those screens alone. A module of those folders that an outside one imports statically (with what it imports in
 * turn) is there before the screens load, so it counts as outside.
 */
export function keysNamedOutside(root: string, keys: Iterable<string>, inside: readonly string[]): string[] {
  const files = sourceFiles(root).filter((file) => !relative(root, file).startsWith(join('i18n', 'catalogues')));
  const isInside = (file: string) => inside.some((folder) => relative(root, file).startsWith(folder));
  const outside = new Set(files.filter((file) => !isInside(file)));
  const reach = (file: string) => {
    for (const next of staticImports(file)) {
      if (outside.has(next) || !isInside(next)) continue;
      outside.add(next);
      reach(next);
    }
  };
  for (const file of [...outside]) reach(file);
  const problems: string[] = [];
  for (const file of [...outside].sort()) {
    const path = relative(root, file);
    for (const key of keysNamedIn(readFileSync(file, 'utf8'), keys)) problems.push(`${path}: names '${key}'`);
  }
  return problems.sort();
}
