import { afterEach, describe, expect, it, vi } from 'vitest';
import { CatalogueTable, type Catalogue } from './catalogue-table';
import { resolveLanguage } from './language-rule';
import { createI18n, loadTextSet } from './text-set';
import { DesktopI18nError } from './errors';

const en: Catalogue = {
  'greeting.hello': 'Hello, {{p1}} and {{p2}}',
  'greeting.onlyEnglish': 'Only in English',
  'devices.count_one': '{{count}} device',
  'devices.count_other': '{{count}} devices',
  'items.count_one': '{{count}} item',
  'items.count_other': '{{count}} items',
};
const ru: Catalogue = {
  'greeting.hello': 'Привет, {{p1}} и {{p2}}',
  'greeting.onlyEnglish': '',
  'devices.count_one': '{{count}} устройство',
  'devices.count_few': '{{count}} устройства',
  'devices.count_many': '{{count}} устройств',
  'devices.count_other': '{{count}} устройства',
};
const es: Catalogue = {
  'greeting.hello': 'Hola, {{p1}} y {{p2}}',
  'devices.count_one': '{{count}} dispositivo',
  'devices.count_many': '{{count}} de dispositivos',
  'devices.count_other': '{{count}} dispositivos',
};

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((ok, fail) => ((resolve = ok), (reject = fail)));
  return { promise, resolve, reject };
}

afterEach(() => vi.restoreAllMocks());

describe('language rule', () => {
  it.each([
    ['system', 'pt-BR', 'pt'],
    ['system', 'en_US', 'en'],
    ['system', 'uk-UA', 'en'],
    ['system', 'DE-at', 'de'],
    ['system', null, 'en'],
    [null, 'fr-CA', 'fr'],
    [undefined, '', 'en'],
    ['it', 'es-MX', 'es'],
    [42, 'ru', 'ru'],
    ['de', 'ru-RU', 'de'],
    ['RU', 'fr', 'fr'],
  ] as const)('preference %j with system %j gives %s', (preference, system, expected) => {
    expect(resolveLanguage(preference, system)).toBe(expected);
  });
});

describe('text lookup', () => {
  const table = () => new CatalogueTable({ en, ru, es }, {});

  it.each([
    ['ru', 1, '1 устройство'],
    ['ru', 2, '2 устройства'],
    ['ru', 5, '5 устройств'],
    ['ru', 21, '21 устройство'],
    ['ru', 1.5, '1.5 устройства'],
    ['en', 1, '1 device'],
    ['en', 2, '2 devices'],
    ['en', 0, '0 devices'],
    ['es', 1, '1 dispositivo'],
    ['es', 3, '3 dispositivos'],
    ['es', 1000000, '1000000 de dispositivos'],
  ])('%s picks the plural form for %d', (code, count, expected) => {
    expect(createI18n(code, table()).t('devices.count', { count })).toBe(expected);
  });

  it('fills positional placeholders as they are, without touching the inserted values', () => {
    const i18n = createI18n('en', table());
    expect(i18n.t('greeting.hello', { p1: '<b>{{p2}}</b>', p2: 'Bob' })).toBe('Hello, <b>{{p2}}</b> and Bob');
    expect(i18n.t('greeting.hello', { p1: 'Ann' })).toBe('Hello, Ann and {{p2}}');
  });

  it('falls back to English for a key missing or empty in the current language', () => {
    expect(createI18n('es', table()).t('greeting.onlyEnglish')).toBe('Only in English');
    expect(createI18n('ru', table()).t('greeting.onlyEnglish')).toBe('Only in English');
  });

  it('picks the English plural form by English rules when falling back', () => {
    // Spanish says "many" for a million and Russian "few" for 3; English has neither form.
    expect(createI18n('es', table()).t('items.count', { count: 1000000 })).toBe('1000000 items');
    expect(createI18n('ru', table()).t('items.count', { count: 3 })).toBe('3 items');
    expect(createI18n('ru', table()).t('items.count', { count: 1 })).toBe('1 item');
  });

  it('throws for a key that no catalogue has, naming the key and the language', () => {
    const i18n = createI18n('ru', table());
    expect(() => i18n.t('no.such.key')).toThrowError(new DesktopI18nError("no string for key 'no.such.key' in locale 'ru'"));
    expect(() => i18n.t('greeting.hello', { count: 2 })).toThrow(DesktopI18nError);
  });

  it('knows the key list: plural base keys count, suffixed keys do not', () => {
    const i18n = createI18n('ru', table());
    expect(i18n.has('devices.count')).toBe(true);
    expect(i18n.has('devices.count_one')).toBe(false);
    expect(i18n.has('greeting.hello')).toBe(true);
    expect(i18n.has('greeting')).toBe(false);
  });
});

describe('creating and switching', () => {
  it('refuses an unsupported or unloaded language at creation', () => {
    const table = new CatalogueTable({ en, ru }, { es: () => Promise.resolve({ default: es }) });
    expect(() => createI18n('it', table)).toThrowError("unsupported locale 'it'");
    expect(() => createI18n('es', table)).toThrowError("locale 'es' is not loaded — await catalogues.load('es') first");
    expect(createI18n(undefined, table).locale).toBe('ru');
  });

  it('loads a lazy language before switching and tells subscribers once', async () => {
    const load = deferred<{ default: Catalogue }>();
    const table = new CatalogueTable({ en, ru }, { es: () => load.promise });
    const i18n = createI18n('ru', table);
    const changed = vi.fn();
    i18n.subscribe(changed);

    const switching = i18n.changeLanguage('es');
    expect(i18n.locale).toBe('ru');
    load.resolve({ default: es });
    await switching;
    expect(i18n.locale).toBe('es');
    expect(i18n.t('greeting.hello', { p1: 'a', p2: 'b' })).toBe('Hola, a y b');
    expect(changed).toHaveBeenCalledTimes(1);
  });

  it('starts a page in one language, loading no other, and loads English only when switched to it', async () => {
    const loaders = { ru: vi.fn(() => Promise.resolve({ default: ru })), en: vi.fn(() => Promise.resolve({ default: en })) };
    const table = new CatalogueTable({}, loaders);
    const i18n = await loadTextSet('ru', table);
    expect([loaders.ru, loaders.en].map((loader) => loader.mock.calls.length)).toEqual([1, 0]);
    expect(i18n.t('devices.count', { count: 2 })).toBe('2 устройства');
    // The key list comes from the language in use while English is not there.
    expect([i18n.has('devices.count'), i18n.has('devices.count_few'), i18n.has('no.such')]).toEqual([true, false, false]);
    await i18n.changeLanguage('en');
    expect([i18n.locale, loaders.en.mock.calls.length]).toEqual(['en', 1]);
    await expect(loadTextSet('it', table)).rejects.toThrowError("unsupported locale 'it'");
  });

  it('switches at once to a loaded language', () => {
    const i18n = createI18n('ru', new CatalogueTable({ en, ru }, {}));
    void i18n.changeLanguage('en');
    expect(i18n.locale).toBe('en');
  });

  it('keeps the language when the change is unsupported or the load fails', async () => {
    const table = new CatalogueTable({ en, ru }, { de: () => Promise.reject(new Error('chunk failed')) });
    const i18n = createI18n('en', table);
    await expect(i18n.changeLanguage('xx')).rejects.toThrowError("unsupported locale 'xx'");
    await expect(i18n.changeLanguage('de')).rejects.toThrowError('chunk failed');
    expect(i18n.locale).toBe('en');
  });

  it('lets a later change overtake an earlier one whose catalogue is still loading', async () => {
    const load = deferred<{ default: Catalogue }>();
    const i18n = createI18n('ru', new CatalogueTable({ en, ru }, { es: () => load.promise }));
    const slow = i18n.changeLanguage('es');
    await i18n.changeLanguage('en');
    load.resolve({ default: es });
    await slow;
    expect(i18n.locale).toBe('en');
  });

  it('refuses a language whose plural categories the runtime lacks', async () => {
    const table = new CatalogueTable({ en, ru }, {});
    const Real = Intl.PluralRules;
    vi.spyOn(Intl, 'PluralRules').mockImplementation(function (this: unknown, code?: string | string[]) {
      const rules = new Real(code);
      if (code !== 'ru') return rules;
      return Object.assign(Object.create(rules), {
        resolvedOptions: () => ({ ...rules.resolvedOptions(), pluralCategories: ['one', 'other'] }),
      });
    } as unknown as typeof Intl.PluralRules);

    expect(() => createI18n('ru', table)).toThrowError("Intl.PluralRules('ru') has no few/many category — the runtime's ICU is incomplete");
    const i18n = createI18n('en', table);
    await expect(i18n.changeLanguage('ru')).rejects.toThrow(DesktopI18nError);
    expect(i18n.locale).toBe('en');
  });
});

describe('plural forms of the shipped catalogues', () => {
  it.each([
    [
      'ru',
      [
        [1, '1 устройство'],
        [3, '3 устройства'],
        [5, '5 устройств'],
        [11, '11 устройств'],
        [22, '22 устройства'],
      ],
    ],
    [
      'en',
      [
        [1, '1 device'],
        [2, '2 devices'],
      ],
    ],
    [
      'es',
      [
        [1, '1 dispositivo'],
        [2, '2 dispositivos'],
        [1000000, '1000000 de dispositivos'],
      ],
    ],
    [
      'pt',
      [
        [0, '0 dispositivo'],
        [1, '1 dispositivo'],
        [2, '2 dispositivos'],
        [1000000, '1000000 de dispositivos'],
      ],
    ],
    [
      'fr',
      [
        [0, '0 appareil'],
        [1, '1 appareil'],
        [2, '2 appareils'],
        [1000000, '1000000 d’appareils'],
      ],
    ],
    [
      'de',
      [
        [1, '1 Gerät'],
        [2, '2 Geräte'],
      ],
    ],
  ] as const)('%s', async (code, cases) => {
    const { catalogues } = await import('./catalogues');
    await catalogues.load(code);
    const i18n = createI18n(code);
    for (const [count, text] of cases) expect(i18n.t('devices.count', { count })).toBe(text);
  });
});
