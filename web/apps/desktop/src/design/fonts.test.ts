import { readdirSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { fontFamilies } from './tokens';

const publicDir = resolve(__dirname, '../../public');
const packageDir = resolve(__dirname, '../../node_modules/@fontsource-variable/inter');
const subsets = ['latin', 'latin-ext', 'cyrillic', 'cyrillic-ext'];

describe('the Inter faces', () => {
  it('are served under plain names with their licence, nothing else in the folder', () => {
    expect(readdirSync(resolve(publicDir, 'fonts')).sort()).toEqual(
      ['LICENSE-OFL.txt', ...subsets.map((subset) => `inter-${subset}.woff2`)].sort(),
    );
  });

  it('are the installed package’s variable files and licence, byte for byte', () => {
    const pairs: Array<[string, string]> = [
      ...subsets.map((subset): [string, string] => [`fonts/inter-${subset}.woff2`, `files/inter-${subset}-wght-normal.woff2`]),
      ['fonts/LICENSE-OFL.txt', 'LICENSE'],
    ];
    for (const [served, packaged] of pairs) {
      expect(readFileSync(resolve(publicDir, served)).equals(readFileSync(resolve(packageDir, packaged))), served).toBe(true);
    }
  });

  it('declare the family that the tokens name, one face per subset at the served address', () => {
    const css = readFileSync(resolve(__dirname, 'fonts/inter.css'), 'utf8');
    const families = new Set([...css.matchAll(/font-family: ("[^"]+")/g)].map((match) => match[1]));
    expect([...families]).toEqual([fontFamilies.sans.split(',')[0]]);
    const urls = [...css.matchAll(/url\("([^"]+)"\)/g)].map((match) => match[1]!);
    expect(urls).toEqual(subsets.map((subset) => `/fonts/inter-${subset}.woff2`));
    expect([...css.matchAll(/font-weight: ([^;]+);/g)].map((match) => match[1])).toEqual(subsets.map(() => '100 900'));
  });
});
