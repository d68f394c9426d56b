// The six interface languages, in the order every language list shows them.

export type LanguageCode = 'ru' | 'en' | 'es' | 'pt' | 'fr' | 'de';

export type PluralCategory = 'zero' | 'one' | 'two' | 'few' | 'many' | 'other';

export interface Language {
  readonly code: LanguageCode;
  /** The language's own name, shown in language lists. */
  readonly name: string;
  /** Region whose flag stands for the language. */
  readonly flagRegion: string;
  /** Plural categories that this language's texts carry. */
  readonly pluralCategories: readonly PluralCategory[];
}

export const LANGUAGES: readonly Language[] = [
  { code: 'ru', name: 'Русский', flagRegion: 'RU', pluralCategories: ['one', 'few', 'many', 'other'] },
  { code: 'en', name: 'English', flagRegion: 'GB', pluralCategories: ['one', 'other'] },
  { code: 'es', name: 'Español', flagRegion: 'ES', pluralCategories: ['one', 'many', 'other'] },
  { code: 'pt', name: 'Português', flagRegion: 'BR', pluralCategories: ['one', 'many', 'other'] },
  { code: 'fr', name: 'Français', flagRegion: 'FR', pluralCategories: ['one', 'many', 'other'] },
  { code: 'de', name: 'Deutsch', flagRegion: 'DE', pluralCategories: ['one', 'other'] },
];

export const LANGUAGE_CODES: readonly LanguageCode[] = LANGUAGES.map((language) => language.code);

export const FALLBACK_LANGUAGE: LanguageCode = 'en';

export function isLanguageCode(value: unknown): value is LanguageCode {
  return typeof value === 'string' && (LANGUAGE_CODES as readonly string[]).includes(value);
}

export function languageOf(code: LanguageCode): Language {
  return LANGUAGES.find((language) => language.code === code)!;
}

/** The plural suffixes a catalogue key may carry ("devices.count_few"). */
export const PLURAL_SUFFIX = /_(zero|one|two|few|many|other)$/;
