// The one error type of the text layer; its messages are read by people and by tests alike.

export class DesktopI18nError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'DesktopI18nError';
  }
}

export const i18nErrors = {
  unsupportedLocale: (code: string) => new DesktopI18nError(`unsupported locale '${code}'`),
  notLoaded: (code: string) => new DesktopI18nError(`locale '${code}' is not loaded — await catalogues.load('${code}') first`),
  missingText: (key: string, code: string) => new DesktopI18nError(`no string for key '${key}' in locale '${code}'`),
  incompletePluralRules: (code: string, missing: readonly string[]) =>
    new DesktopI18nError(`Intl.PluralRules('${code}') has no ${missing.join('/')} category — the runtime's ICU is incomplete`),
  noLoader: (code: string) => new DesktopI18nError(`no loader for locale '${code}'`),
  noTextsLoader: (name: string) => new DesktopI18nError(`no loader for the texts '${name}'`),
};
