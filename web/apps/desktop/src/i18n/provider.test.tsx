import { act, cleanup, render, screen } from '@testing-library/react';
import { memo } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

afterEach(cleanup);
import { CatalogueTable, type Catalogue } from './catalogue-table';
import { I18nProvider, useI18n, useTranslate, type Translate } from './provider';
import { createI18n } from './text-set';

const texts = (word: string): Catalogue => ({ 'common.close': word });

function table(loaders: ConstructorParameters<typeof CatalogueTable>[1] = {}) {
  return new CatalogueTable({ en: texts('Close'), ru: texts('Закрыть') }, loaders);
}

// Memoised on the translate function alone: it re-renders only when that function is renewed.
const Label = memo(function Label({ translate }: { translate: Translate }) {
  return <span data-testid="label">{translate('common.close')}</span>;
});

function View() {
  return <Label translate={useTranslate()} />;
}

describe('I18nProvider', () => {
  it('switches to a loaded language at once and keeps the document language in step', () => {
    const i18n = createI18n('ru', table());
    const { rerender } = render(
      <I18nProvider i18n={i18n} locale="ru">
        <View />
      </I18nProvider>,
    );
    expect(screen.getByTestId('label').textContent).toBe('Закрыть');
    expect(document.documentElement.lang).toBe('ru');

    rerender(
      <I18nProvider i18n={i18n} locale="en">
        <View />
      </I18nProvider>,
    );
    expect(screen.getByTestId('label').textContent).toBe('Close');
    expect(document.documentElement.lang).toBe('en');
  });

  it('keeps the old language while a lazy one loads, and after a failed load', async () => {
    let finish!: (module: { default: Catalogue }) => void;
    const i18n = createI18n(
      'en',
      table({
        de: () => new Promise((resolve) => (finish = resolve)),
        fr: () => Promise.reject(new Error('chunk failed')),
      }),
    );
    const { rerender } = render(
      <I18nProvider i18n={i18n} locale="de">
        <View />
      </I18nProvider>,
    );
    expect(screen.getByTestId('label').textContent).toBe('Close');
    await act(async () => finish({ default: texts('Schließen') }));
    expect(screen.getByTestId('label').textContent).toBe('Schließen');
    expect(document.documentElement.lang).toBe('de');

    rerender(
      <I18nProvider i18n={i18n} locale="fr">
        <View />
      </I18nProvider>,
    );
    await act(async () => undefined);
    expect(screen.getByTestId('label').textContent).toBe('Schließen');
  });

  it('stays with the language chosen last when an earlier choice is still loading', async () => {
    let finish!: (module: { default: Catalogue }) => void;
    const i18n = createI18n('en', table({ de: () => new Promise((resolve) => (finish = resolve)) }));
    const view = (locale: string) => (
      <I18nProvider i18n={i18n} locale={locale}>
        <View />
      </I18nProvider>
    );
    const { rerender } = render(view('de'));
    rerender(view('en'));
    await act(async () => finish({ default: texts('Schließen') }));
    expect(screen.getByTestId('label').textContent).toBe('Close');
    expect(i18n.locale).toBe('en');
  });

  it('refuses useI18n outside a provider', () => {
    function Orphan() {
      useI18n();
      return null;
    }
    expect(() => render(<Orphan />)).toThrowError('useI18n вне I18nProvider');
  });
});

describe('I18nProvider subscription', () => {
  it('subscribes once for as long as it shows the same text set', () => {
    const i18n = createI18n('ru', table());
    const subscriptions: string[] = [];
    const counted = {
      ...i18n,
      get locale() {
        return i18n.locale;
      },
      t: i18n.t,
      subscribe(listener: () => void) {
        subscriptions.push('subscribe');
        const remove = i18n.subscribe(listener);
        return () => {
          subscriptions.push('unsubscribe');
          remove();
        };
      },
    };
    const tree = (word: string) => (
      <I18nProvider i18n={counted} locale="ru">
        <View />
        <span>{word}</span>
      </I18nProvider>
    );
    const { rerender, unmount } = render(tree('one'));
    rerender(tree('two'));
    rerender(tree('three'));
    expect(subscriptions).toEqual(['subscribe']);
    unmount();
    expect(subscriptions).toEqual(['subscribe', 'unsubscribe']);
  });
});
