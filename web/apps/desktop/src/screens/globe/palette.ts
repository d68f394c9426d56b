// The renderer's palette, built from the design system's colour tokens for a theme.

import { colourValue, type Theme } from '../../design/tokens';

export type Rgba = readonly [number, number, number, number];

export interface GlobePalette {
  readonly spacePoint: Rgba;
  readonly land: Rgba;
  readonly coast: Rgba;
  readonly sphere: Rgba;
  readonly atmosphere: Rgba;
  readonly markerAvailable: Rgba;
  readonly markerDegraded: Rgba;
  readonly markerMaintenance: Rgba;
  readonly markerUnavailable: Rgba;
  readonly markerSelected: Rgba;
  readonly route: Rgba | null;
  readonly routePulse: Rgba | null;
  readonly earthLand: Rgba;
  readonly earthCoastLine: Rgba;
  readonly earthBorderLine: Rgba;
  readonly cityLight: Rgba;
  readonly nightShade: number;
}

/** A token colour "#RRGGBB" or "#RRGGBBAA" with the alpha factor in place of its own alpha. */
export function parseColour(text: string, alpha: number): Rgba {
  if (!/^#([0-9a-f]{6}|[0-9a-f]{8})$/i.test(text)) throw new Error(`Не цвет вида #RRGGBB[AA]: ${text}`);
  const channel = (i: number) => parseInt(text.slice(1 + 2 * i, 3 + 2 * i), 16) / 255;
  return [channel(0), channel(1), channel(2), alpha];
}

// The token tables write some colours in the short CSS form (#fff); the palette takes the long form.
function longForm(css: string): string {
  return /^#[0-9a-f]{3,4}$/i.test(css) ? `#${[...css.slice(1)].map((c) => c + c).join('')}` : css;
}

const ENTRIES: readonly (readonly [keyof GlobePalette, string, number, number | null])[] = [
  ['spacePoint', 'star-point', 0.58, 0.3],
  ['land', 'globe-land', 0.9, 0.88],
  ['coast', 'globe-coast', 1, 0.96],
  ['sphere', 'globe-sphere', 0.97, 0.94],
  ['markerAvailable', 'marker-available', 1, 1],
  ['markerDegraded', 'marker-degraded', 1, 1],
  ['markerMaintenance', 'marker-maintenance', 1, 1],
  ['markerUnavailable', 'marker-unavailable', 0.72, 1],
  ['markerSelected', 'globe-marker-selected', 1, 1],
  ['route', 'globe-route', 1, 1],
  ['routePulse', 'globe-route-pulse', 1, 1],
  ['earthLand', 'globe-earth-land', 0.75, 0.22],
  ['earthCoastLine', 'globe-earth-line', 0.9, 0.62],
  ['earthBorderLine', 'globe-earth-line', 0.45, 0.34],
  ['cityLight', 'globe-city-light', 1, 0],
];

/** What the globe's atmosphere tells: nothing protects the traffic yet, a connection is on its way, or it holds. */
export type GlobeGlow = 'idle' | 'working' | 'protected';

// The atmosphere's colour and alpha per theme and state. The dark theme's own atmosphere is the protected mint,
// so before protection it glows a quiet grey; the light one's is white, and the states darken it.
const GLOWS: Readonly<Record<Theme, Readonly<Record<GlobeGlow, readonly [string, number]>>>> = {
  dark: { idle: ['on-surface-variant', 0.32], working: ['accent', 0.42], protected: ['globe-atmosphere', 0.85] },
  light: { idle: ['globe-atmosphere', 0.45], working: ['accent', 0.1], protected: ['protected', 0.22] },
};

export function buildPalette(
  theme: Theme,
  token: (name: string) => string | undefined = (name) => colourValue(name, theme),
  glow: GlobeGlow = 'idle',
): GlobePalette {
  const palette: Record<string, Rgba | number | null> = { nightShade: theme === 'dark' ? 0.3 : 0.82 };
  for (const [entry, name, dark, light] of ENTRIES) {
    const alpha = theme === 'dark' ? dark : light;
    palette[entry] = parseColour(longForm(token(name) ?? ''), alpha ?? 0);
  }
  const [name, alpha] = GLOWS[theme][glow];
  palette.atmosphere = parseColour(longForm(token(name) ?? ''), alpha);
  // The dark globe's coasts and borders are drawn in the mint as well: before protection they turn grey too.
  if (theme === 'dark' && glow === 'idle') {
    const quiet = longForm(token('on-surface-variant') ?? '');
    palette.earthCoastLine = parseColour(quiet, 0.5);
    palette.earthBorderLine = parseColour(quiet, 0.26);
  }
  return palette as unknown as GlobePalette;
}
