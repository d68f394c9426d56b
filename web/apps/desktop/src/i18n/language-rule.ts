import { FALLBACK_LANGUAGE, isLanguageCode, type LanguageCode } from './languages';

/**
 * The language in use for a stored preference: the preference when it names one of the six
 * languages; otherwise ("system", null, or anything unknown) the system language's primary
 * subtag when that is one of the six, else English.
 */
export function resolveLanguage(preference: unknown, systemLanguage: string | null | undefined): LanguageCode {
  if (isLanguageCode(preference)) return preference;
  const primary = (systemLanguage ?? '').split(/[-_]/, 1)[0]!.toLowerCase();
  return isLanguageCode(primary) ? primary : FALLBACK_LANGUAGE;
}
