import { describe, expect, it, vi } from 'vitest';
import { CatalogueTable } from './catalogue-table';
import { catalogues, loadLocale } from './catalogues';
import { lookupText } from './lookup';

describe('catalogue loading', () => {
  it('has Russian and English at once and each other language only after its first load', async () => {
    expect(catalogues.isLoaded('ru')).toBe(true);
    expect(catalogues.isLoaded('en')).toBe(true);
    for (const code of ['es', 'pt', 'fr', 'de']) {
      expect(catalogues.isLoaded(code)).toBe(false);
      const catalogue = await loadLocale(code);
      expect(catalogues.isLoaded(code)).toBe(true);
      expect(catalogue['common.cancel']).toBeTruthy();
      expect(catalogue['common.cancel']).not.toBe(catalogues.get('en')!['common.cancel']);
    }
  });

  it('shares one load between simultaneous requests for a language', async () => {
    const loader = vi.fn(() => Promise.resolve({ default: { 'a.b': 'x' } }));
    const table = new CatalogueTable({}, { de: loader });
    const [first, second] = await Promise.all([table.load('de'), table.load('de')]);
    expect(first).toBe(second);
    await table.load('de');
    expect(loader).toHaveBeenCalledTimes(1);
  });

  it('keeps a failed load recorded and gives the same failure again', async () => {
    const failure = new Error('chunk failed');
    const loader = vi.fn(() => Promise.reject(failure));
    const table = new CatalogueTable({}, { fr: loader });
    await expect(table.load('fr')).rejects.toBe(failure);
    await expect(table.load('fr')).rejects.toBe(failure);
    expect(loader).toHaveBeenCalledTimes(1);
    expect(table.isLoaded('fr')).toBe(false);
  });

  it.each(['it', 'toString', '__proto__'])('rejects %s, which no loader serves', async (code) => {
    await expect(new CatalogueTable({}, {}).load(code)).rejects.toThrowError(`no loader for locale '${code}'`);
  });
});

describe('direct lookup', () => {
  const table = new CatalogueTable(
    {
      en: { 'error.connect.previousSession.detail': 'Wait', 'only.english': 'E' },
      ru: { 'error.connect.previousSession.detail': 'Подождите' },
    },
    {},
  );

  it.each([
    ['error.connect.previous_session.detail', 'ru', 'Подождите'],
    ['error.connect.previous-session.detail', 'ru', 'Подождите'],
    ['error.connect.previous__session.detail', 'en', 'Wait'],
    ['error.connect.previousSession.detail', 'es', 'Wait'],
    ['only.english', 'ru', 'E'],
    ['no.such_key', 'ru', 'no.such_key'],
  ])('%s in %s gives %s', (key, code, expected) => {
    expect(lookupText(key, code, table)).toBe(expected);
  });
});
