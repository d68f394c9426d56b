import { describe, expect, it, vi } from 'vitest';
import { CatalogueTable } from './catalogue-table';
import { catalogues } from './catalogues';
import { lookupText } from './lookup';
import { createI18n } from './text-set';

describe('catalogue loading', () => {
  it('has no language before its first load, Russian and English included', async () => {
    // A fresh table: the test set-up has loaded Russian and English into the page's own.
    vi.resetModules();
    const { catalogues: fresh } = await import('./catalogues');
    for (const code of ['ru', 'en', 'es', 'pt', 'fr', 'de']) {
      expect(fresh.isLoaded(code)).toBe(false);
      const catalogue = await fresh.load(code);
      expect(fresh.isLoaded(code)).toBe(true);
      expect(catalogue['common.cancel']).toBeTruthy();
      if (code !== 'en') expect(catalogue['common.cancel']).not.toBe(catalogues.get('en')!['common.cancel']);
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

describe('feature texts that load with their screens', () => {
  const shipped = () => ({ en: { 'a.title': 'A' }, ru: { 'a.title': 'А', 'f.kept': 'свой' } });
  const part = { ru: { 'f.title': 'Ф', 'f.kept': 'из части' }, en: { 'f.title': 'F', 'f.kept': 'part' } };

  it('join Russian and English once, and only then does the text set know them', async () => {
    const loader = vi.fn(() => Promise.resolve({ default: part }));
    const table = new CatalogueTable(shipped(), {}, { feature: loader });
    const texts = createI18n('ru', table);
    expect(texts.has('f.title')).toBe(false);
    expect(() => texts.t('f.title')).toThrowError("no string for key 'f.title' in locale 'ru'");
    const screen = table.withTexts('feature', () => Promise.resolve('the screen'));
    const [first, second] = await Promise.all([screen(), screen()]);
    expect([first, second]).toEqual(['the screen', 'the screen']);
    expect(loader).toHaveBeenCalledTimes(1);
    expect(texts.has('f.title')).toBe(true);
    expect([texts.t('f.title'), texts.t('a.title'), texts.t('f.kept')]).toEqual(['Ф', 'А', 'свой']);
    expect(lookupText('f.title', 'en', table)).toBe('F');
  });

  it('reach a language that loads after them, and only the texts of its own language', async () => {
    const table = new CatalogueTable(
      { en: shipped().en },
      { ru: () => Promise.resolve({ default: shipped().ru }) },
      { feature: () => Promise.resolve({ default: part }) },
    );
    await table.loadPart('feature');
    const texts = createI18n('en', table);
    expect(texts.t('f.title')).toBe('F');
    await texts.changeLanguage('ru');
    expect([texts.t('f.title'), texts.t('a.title'), texts.t('f.kept')]).toEqual(['Ф', 'А', 'свой']);
    expect(texts.has('f.title')).toBe(true);
  });

  it('keep a failed load recorded, and the screen waiting on them fails with it', async () => {
    const failure = new Error('chunk failed');
    const loader = vi.fn(() => Promise.reject(failure));
    const table = new CatalogueTable(shipped(), {}, { feature: loader });
    const screen = table.withTexts('feature', () => Promise.resolve('the screen'));
    await expect(screen()).rejects.toBe(failure);
    await expect(table.loadPart('feature')).rejects.toBe(failure);
    expect(loader).toHaveBeenCalledTimes(1);
    await expect(new CatalogueTable(shipped(), {}).loadPart('feature')).rejects.toThrowError("no loader for the texts 'feature'");
  });

  it('hold the own-server screens’ texts apart from the shipped ones until those screens load', async () => {
    const key = 'serverDeploy.list.added';
    expect(catalogues.get('en')![key]).toBeUndefined();
    expect(catalogues.get('ru')![key]).toBeUndefined();
    await catalogues.loadPart('ownServers');
    expect(catalogues.get('en')![key]).toBeTruthy();
    expect(catalogues.get('ru')![key]).toBeTruthy();
    expect((await catalogues.load('de'))[key]).toBeTruthy();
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
