export { FALLBACK_LANGUAGE, LANGUAGES, isLanguageCode } from './languages';
export { resolveLanguage } from './language-rule';
export { catalogues } from './catalogues';
export { loadTextSet, type I18n } from './text-set';
export { lookupText } from './lookup';
export { I18nProvider, useI18n, useTranslate, type Translate } from './provider';
