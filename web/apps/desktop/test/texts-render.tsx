import { render, type RenderResult } from '@testing-library/react';
import type { ReactElement, ReactNode } from 'react';
import { createI18n } from '../src/i18n/text-set';
import { I18nProvider } from '../src/i18n/provider';

/** Renders with the English texts, as components find them in the application. */
export function renderWithTexts(element: ReactElement): RenderResult {
  const i18n = createI18n('en');
  const result = render(
    <I18nProvider i18n={i18n} locale="en">
      {element}
    </I18nProvider>,
  );
  return {
    ...result,
    rerender: (next: ReactNode) =>
      result.rerender(
        <I18nProvider i18n={i18n} locale="en">
          {next}
        </I18nProvider>,
      ),
  };
}
