import { existsSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { fontFamilies } from './tokens';

const packageDir = resolve(__dirname, '../../node_modules/@fontsource/inter');

describe('the Inter faces', () => {
  it('ship the licence of the installed font package', () => {
    expect(readFileSync(resolve(__dirname, 'fonts/LICENSE-OFL.txt'), 'utf8')).toBe(readFileSync(resolve(packageDir, 'LICENSE'), 'utf8'));
  });

  it('declare the family that the tokens name, from files the package has', () => {
    const css = readFileSync(resolve(__dirname, 'fonts/inter.css'), 'utf8');
    const families = new Set([...css.matchAll(/font-family: ("[^"]+")/g)].map((match) => match[1]));
    expect([...families]).toEqual([fontFamilies.sans.split(',')[0]]);
    const files = [...css.matchAll(/url\("@fontsource\/inter\/([^"]+)"\)/g)].map((match) => match[1]!);
    expect(files).toHaveLength(12);
    for (const file of files) expect(existsSync(resolve(packageDir, file)), file).toBe(true);
  });
});
