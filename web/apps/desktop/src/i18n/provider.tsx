import { createContext, useCallback, useContext, useLayoutEffect, useMemo, useSyncExternalStore, type ReactNode } from 'react';
import type { LanguageCode } from './languages';
import type { I18n, TextValues } from './text-set';

interface I18nContextValue {
  readonly i18n: I18n;
  readonly locale: LanguageCode;
}

const I18nContext = createContext<I18nContextValue | null>(null);

function useCurrentLocale(i18n: I18n): LanguageCode {
  // A subscribe function renewed at every render would make React unsubscribe and subscribe again each time.
  const subscribe = useCallback((listener: () => void) => i18n.subscribe(listener), [i18n]);
  const read = useCallback(() => i18n.locale, [i18n]);
  return useSyncExternalStore(subscribe, read);
}

export interface I18nProviderProps {
  readonly i18n: I18n;
  /** The language the views should show; a language not loaded yet is loaded first and the old
   *  one stays until then. */
  readonly locale: string;
  readonly children?: ReactNode;
}

export function I18nProvider({ i18n, locale, children }: I18nProviderProps) {
  const current = useCurrentLocale(i18n);

  useLayoutEffect(() => {
    // Asked even for the language in use, so that a slower load asked for earlier cannot land after it.
    // A failed or unsupported switch keeps the language in use; there is nothing better to show.
    i18n.changeLanguage(locale).catch(() => undefined);
  }, [i18n, locale]);

  useLayoutEffect(() => {
    document.documentElement.lang = current;
  }, [current]);

  const value = useMemo(() => ({ i18n, locale: current }), [i18n, current]);
  return <I18nContext.Provider value={value}>{children}</I18nContext.Provider>;
}

function useI18nContext(): I18nContextValue {
  const value = useContext(I18nContext);
  if (!value) throw new Error('useI18n вне I18nProvider');
  return value;
}

export function useI18n(): I18n {
  return useI18nContext().i18n;
}

export type Translate = (key: string, values?: TextValues) => string;

/** A `t` that is renewed whenever the language changes, so memoised views re-render. */
export function useTranslate(): Translate {
  const { i18n, locale } = useI18nContext();
  return useMemo<Translate>(() => {
    void locale;
    return (key, values) => i18n.t(key, values);
  }, [i18n, locale]);
}
