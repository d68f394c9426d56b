export { DesktopI18nError } from './errors';
export { LANGUAGES, LANGUAGE_CODES, isLanguageCode, type Language, type LanguageCode } from './languages';
export { resolveLanguage } from './language-rule';
export { catalogues, loadLocale } from './catalogues';
export type { Catalogue } from './catalogue-table';
export { createI18n, type I18n, type TextValues } from './text-set';
export { lookupText } from './lookup';
export { I18nProvider, useI18n, useTranslate, type Translate } from './provider';
