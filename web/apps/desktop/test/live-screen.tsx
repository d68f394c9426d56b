import { render } from '@testing-library/react';
import type { ReactNode } from 'react';
import { I18nProvider } from '../src/i18n';
import { createI18n } from '../src/i18n/text-set';
import { StoreProvider } from '../src/store/hooks';
import { harness } from './store-harness';

/** Renders a screen over a whole store and the recording host, so a press runs through reducers and effects. */
export function renderLive(ui: ReactNode, options: Parameters<typeof harness>[0] & { locale?: 'en' | 'ru' } = {}) {
  const h = harness(options);
  const locale = options.locale ?? 'en';
  const view = render(
    <StoreProvider store={h.store}>
      <I18nProvider i18n={createI18n(locale)} locale={locale}>
        {ui}
      </I18nProvider>
    </StoreProvider>,
  );
  return { ...view, ...h };
}
