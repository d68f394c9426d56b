import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { checkCatalogues, keysNamedIn, keysNamedOutside, sourceKeys, unknownSourceKeys } from '../../scripts/check-catalogue';
import accountScreens from './catalogues/account/screens';
import ownServerScreens from './catalogues/own-servers/screens';
import proxyScreens from './catalogues/proxies/screens';
import settingsPages from './catalogues/settings-pages/screens';
import splitTunnelScreens from './catalogues/split-tunnel/screens';
import { catalogues } from './catalogues';
import { LANGUAGES } from './languages';
import { camelCaseKey } from './lookup';
import { STORE_OWNED_KEYS } from '../store/app-error';

const categories = Object.fromEntries(LANGUAGES.map((language) => [language.code, language.pluralCategories]));

async function allCatalogues() {
  await Promise.all(['ownServers', 'splitTunnel', 'settingsPages', 'proxies', 'account'].map((part) => catalogues.loadPart(part)));
  const entries = await Promise.all(LANGUAGES.map(async ({ code }) => [code, await catalogues.load(code)] as const));
  return Object.fromEntries(entries);
}

describe('the catalogues of the build', () => {
  it('hold every key in every language, with agreeing placeholders and plural forms', async () => {
    expect(checkCatalogues(await allCatalogues(), categories)).toEqual([]);
  });

  it('have a text for every key that the source names', async () => {
    const root = resolve(__dirname, '..');
    expect(unknownSourceKeys(root, await allCatalogues())).toEqual([]);
    expect(catalogues.get('en')).toBeDefined();
  });

  // Until a feature's screens first show, their texts are not loaded: no other view, and no store code, may
  // word anything with them.
  it.each([
    ['own-server', ownServerScreens.en, 'screens/own-servers/'],
    ['split-tunnel', splitTunnelScreens.en, 'screens/split-tunnel/'],
    ['settings', settingsPages.en, 'screens/settings/pages/'],
    ['proxy', proxyScreens.en, 'screens/proxies/'],
    ['account', accountScreens.en, 'screens/account/'],
  ])('keep the %s screens’ texts to those screens', (_, texts, folder) => {
    expect(keysNamedOutside(resolve(__dirname, '..'), Object.keys(texts), [folder])).toEqual([]);
  });

  // The store looks these up by a computed key, out of reach of the scan of literal lookups.
  it('have a text in every language for every key the store owns', async () => {
    const all = await allCatalogues();
    const missing = Object.entries(all).flatMap(([code, catalogue]) =>
      [...STORE_OWNED_KEYS].filter((key) => !catalogue[camelCaseKey(key)]).map((key) => `${code}: ${key}`),
    );
    expect(missing).toEqual([]);
  });
});

describe('the German texts', () => {
  // One form of address throughout: the formal "Sie", never the familiar "du" (its pronouns and imperatives).
  it('address the user as "Sie" only', async () => {
    const familiar =
      /\b(du|dich|dir|dein|deine|deinen|deinem|deiner|deines)\b|(^|[.:!?;] )(Prüfe|Wähle|Gib|Füge|Richte|Verbinde|Warte|Stelle|Nutze|Erstelle|Melde|Vergleiche|Teile|Versuche|Aktualisiere|Entferne|Lösche|Speichere|Lege|Frag|Öffne|Starte|Trenne|Kopiere|Schalte|Tippe|Klicke|Drücke|Schließe|Installiere|Lade|Benenne|Halte|Erlaube|Bestätige|Sende|Schreibe|Beschreibe|Ändere|Aktiviere|Importiere|Zeige|Verwende|Wechsle|Trage|Nimm|Scanne|Gehe|Melde|Behalte|Hinterlege|Sieh|Lies|Achte) /i;
    const german = (await allCatalogues()).de!;
    expect(Object.entries(german).filter(([, text]) => familiar.test(String(text)))).toEqual([]);
  });
});

describe('the catalogue check', () => {
  const good = {
    en: { 'a.title': 'Hi {{p1}}', 'a.count_one': '{{count}} item', 'a.count_other': '{{count}} items' },
    ru: {
      'a.title': 'Привет {{p1}}',
      'a.count_one': '{{count}} штука',
      'a.count_few': '{{count}} штуки',
      'a.count_many': '{{count}} штук',
      'a.count_other': '{{count}} штуки',
    },
  };
  const pluralCategories = { en: ['one', 'other'], ru: ['one', 'few', 'many', 'other'] };

  it('passes sound catalogues', () => {
    expect(checkCatalogues(good, pluralCategories)).toEqual([]);
  });

  it.each([
    ['a missing key', { ru: { ...good.ru, 'a.title': undefined } }, "ru: missing 'a.title'"],
    ['an empty text', { ru: { ...good.ru, 'a.title': ' ' } }, "ru: empty text for 'a.title'"],
    [
      'a differing placeholder',
      { ru: { ...good.ru, 'a.title': 'Привет {{p2}}' } },
      "ru: 'a.title' has placeholders {p2} where English has {p1}",
    ],
    [
      'a lost count',
      { ru: { ...good.ru, 'a.count_many': 'много штук' } },
      "ru: 'a.count_many' has placeholders {} where English has {count}",
    ],
    ['a missing plural form', { ru: { ...good.ru, 'a.count_few': undefined } }, "ru: 'a.count' lacks the plural form 'few'"],
    [
      'a form the language lacks',
      { en: { ...good.en, 'a.count_few': '{{count}} items' } },
      "en: 'a.count_few' is not a form of this language",
    ],
    [
      'a plain text for a plural key',
      { ru: { 'a.title': 'Привет {{p1}}', 'a.count': 'штуки' } },
      "ru: 'a.count' is plural elsewhere but plain here",
    ],
  ])('finds %s', (_, change, problem) => {
    const changed = Object.fromEntries(
      Object.entries({ ...good, ...change }).map(([code, catalogue]) => [
        code,
        Object.fromEntries(Object.entries(catalogue).filter(([, text]) => text !== undefined)) as Record<string, string>,
      ]),
    );
    expect(checkCatalogues(changed, pluralCategories)).toContain(problem);
  });

  it('reads literal keys from lookups and skips computed ones', () => {
    const source = `
      t('common.close'); i18n.t("devices.count", { count }); translate(\`shell.quit.title\`);
      lookupText('error.connect.no_answer.title', locale); t(\`error.\${code}\`); t(key); format('not.a.key');
    `;
    expect(sourceKeys(source)).toEqual(['common.close', 'devices.count', 'shell.quit.title', 'error.connect.no_answer.title']);
  });

  it('counts a screen module that an outside one imports as outside, with what it imports', () => {
    const root = mkdtempSync(join(tmpdir(), 'catalogue-check-'));
    try {
      const write = (path: string, source: string) => {
        mkdirSync(join(root, path, '..'), { recursive: true });
        writeFileSync(join(root, path), source);
      };
      write('screens/feature/Screen.tsx', "t('feature.title'); import { summary } from './summary';");
      write('screens/feature/summary.ts', "export { label } from './labels'; t('feature.summary');");
      write('screens/feature/labels.ts', "export const label = 'feature.label';");
      write('screens/feature/alone.ts', "t('feature.alone');");
      write('screens/hub/Hub.tsx', "import { summary } from '../feature/summary';");
      const keys = ['feature.title', 'feature.summary', 'feature.label', 'feature.alone'];
      expect(keysNamedOutside(root, keys, ['screens/feature/'])).toEqual([
        "screens/feature/labels.ts: names 'feature.label'",
        "screens/feature/summary.ts: names 'feature.summary'",
      ]);
    } finally {
      rmSync(root, { recursive: true, force: true });
    }
  });

  it('finds keys named anywhere in a source, also as the fixed start of a computed key', () => {
    const source = `
      const ROUTES = { a: { title: 'own.list.title' } }; const failure = 'own.failure.' + camel(code);
      const stage = \`own.stage.\${name}\`; lookupText('own.snake_case', locale); const label = 'own.count';
      <div data-testid={\`own.\${id}\`} />; t(\`mode.\${mode}\`);
    `;
    const keys = ['own.list.title', 'own.failure.timedOut', 'own.stage.dns', 'own.snakeCase', 'own.count_one', 'own.quiet', 'mode.split'];
    expect(keysNamedIn(source, keys)).toEqual([
      'own.list.title',
      'own.failure.timedOut',
      'own.stage.dns',
      'own.snakeCase',
      'own.count',
      'mode.split',
    ]);
  });
});
