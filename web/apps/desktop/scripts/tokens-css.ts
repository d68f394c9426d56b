// Writes the text of src/design/tokens.css from the token tables of src/design/tokens.ts; the appearance test keeps
// the file equal to it.
import {
  colours,
  colourValue,
  colourVar,
  cssVar,
  derivedRoles,
  durations,
  easings,
  fontFamilies,
  fontSizes,
  material,
  radii,
  sizes,
  spacing,
  type Theme,
} from '../src/design/tokens';

function seconds(ms: number): string {
  return ms === 0 ? '0s' : ms % 1000 === 0 || ms >= 100 ? `${ms / 1000}s` : `${ms}ms`;
}

function block(selector: string, lines: readonly string[]): string {
  return `${selector} {\n${lines.map((line) => `  ${line};`).join('\n')}\n}\n`;
}

/** The text of tokens.css; a test keeps the file equal to it. */
export function tokensCss(): string {
  const constant = [
    ...Object.entries(spacing).map(([name, px]) => `${cssVar('space', name)}: ${px}px`),
    ...Object.entries(radii).map(([name, px]) => `${cssVar('radius', name)}: ${px}px`),
    ...Object.entries(sizes).map(([name, px]) => `${cssVar('size', name)}: ${px}px`),
    ...Object.entries(fontSizes).map(([name, size]) => `${cssVar('font', name)}: ${size}`),
    ...Object.entries(durations).map(([name, ms]) => `${cssVar('motion', name)}: ${seconds(ms)}`),
    ...Object.entries(easings).map(([name, curve]) => `${cssVar('easing', name)}: cubic-bezier(${curve.join(', ')})`),
    ...Object.entries(fontFamilies).map(([name, family]) => `${cssVar('font-family', name)}: ${family}`),
    ...Object.entries(material).map(([name, value]) => `--ov-${name}: ${value}`),
  ];
  const themed = (theme: Theme) => [
    `color-scheme: ${theme}`,
    ...Object.keys(colours).map((name) => `${colourVar(name)}: ${colourValue(name, theme)}`),
  ];
  const unmixed = derivedRoles.map(([role, base]) => `${colourVar(role)}: var(${colourVar(base)})`);
  const mixed = derivedRoles
    .filter(([, , percent]) => percent !== null)
    .map(([role, base, percent]) => `${colourVar(role)}: color-mix(in srgb, var(${colourVar(base)}) ${percent}%, transparent)`);
  const reduced = Object.keys(durations)
    .filter((name) => name !== 'instant')
    .map((name) => `${cssVar('motion', name)}: 0s`);
  return [
    '/* Written from tokens.ts by scripts/tokens-css.ts; edit the tables there, not this file. */\n',
    block(':root', constant),
    block(':root,\n[data-theme="light"]', themed('light')),
    block('[data-theme="dark"]', themed('dark')),
    block(':root,\n[data-theme]', unmixed),
    `@supports (color: color-mix(in srgb, red 50%, blue)) {\n${block(
      '  :root,\n  [data-theme]',
      mixed.map((line) => `  ${line}`),
    ).replace(/^}/m, '  }')}}\n`,
    block('[data-motion="reduced"]', reduced),
  ].join('\n');
}
