import { act, cleanup, render, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { recordingHost } from '../../../test/fake-host';
import { I18nProvider, type I18n } from '../../i18n';
import { createI18n } from '../../i18n/text-set';
import { createAppStore } from '../app-store';
import { StoreProvider, useSelector } from '../hooks';
import type { TrayModel } from '../records/tray';
import type { AppState } from '../state';

afterEach(cleanup);

const selectLocale = (state: AppState) => state.settings.locale;

// The application's own wiring: the provider follows the store's language.
function Texts({ i18n }: { i18n: I18n }) {
  return <I18nProvider i18n={i18n} locale={useSelector(selectLocale)} />;
}

describe('the tray after a change of language', () => {
  it('is composed again in the new texts, for a loaded language and for one loaded on demand', async () => {
    const models: TrayModel[] = [];
    const i18n = createI18n('en');
    const host = recordingHost('main', {
      trayUpdate: async (model) => void models.push(model as TrayModel),
      journalWrite: async () => {},
    }).host;
    const store = createAppStore({ host, i18n, receiptStorage: null });
    render(
      <StoreProvider store={store}>
        <Texts i18n={i18n} />
      </StoreProvider>,
    );

    act(() => store.dispatch({ type: 'settings.localeChanged', preference: 'ru', locale: 'ru' }));
    await waitFor(() => expect(models.at(-1)).toMatchObject({ openLabel: 'Открыть Ortavo', quitLabel: 'Выход' }));

    act(() => store.dispatch({ type: 'settings.localeChanged', preference: 'de', locale: 'de' }));
    await waitFor(() => expect(i18n.locale).toBe('de'));
    await waitFor(() => expect(models.at(-1)).toMatchObject({ openLabel: 'Ortavo öffnen' }));
    expect(models.at(-1)!.panel).toMatchObject({ hideLabel: i18n.t('common.close') });
    store.dispose();
  });
});
