// The design tokens as data: the style sheet tokens.css is written from these tables (see
// tokensCss), and drawing that cannot read style properties (canvas, WebGL, timings) uses them.

export type Theme = 'light' | 'dark';

export const spacing = { xxs: 4, xs: 8, sm: 12, md: 16, lg: 24, xl: 32, xxl: 48 } as const;

export const radii = { small: 8, control: 12, medium: 16, large: 24, full: 9999 } as const;

export const sizes = {
  'touch-target': 44,
  'action-height': 52,
  'icon-button': 40,
  'icon-small': 16,
  icon: 20,
  'icon-large': 24,
  avatar: 36,
  'sidebar-expanded': 260,
  'sidebar-collapsed': 64,
  'connection-control': 150,
  'connect-ring': 8,
  'connect-glow-spread': 14,
  'connect-glyph': 28,
  'brand-tile': 40,
  'brand-tile-large': 72,
  'brand-mark': 28,
  'brand-mark-large': 40,
  'title-bar-button': 46,
  'title-bar': 40,
  'focus-ring-thickness': 2,
  hairline: 1,
  'liquid-gloss': 96,
  'help-sheet-body': 420,
  'traffic-chart': 56,
  'caption-line': 16,
  'readable-width': 720,
  'picker-max': 880,
  'scroll-bar': 10,
  'scroll-thumb-min': 32,
  'cabinet-max': 960,
  'cabinet-plan-card': 260,
  'cabinet-fact-tile': 240,
  'server-panel-height': 600,
  'picker-card': 168,
  'picker-search': 280,
  'device-art': 104,
  'device-card': 196,
  'inspector-min': 320,
  'inspector-default': 360,
  'inspector-max': 480,
  'icon-tile': 36,
  'field-content': 32,
  'meter-bar': 6,
  'hero-badge': 66,
  'hero-ring': 58,
  'quick-card-min': 88,
  'auth-card': 420,
  'locations-grid-max': 1220,
  'server-panel': 420,
  'server-panel-wide': 640,
  'hub-max': 1120,
} as const;

export const fontSizes = {
  display: '2.125rem',
  title: '1.375rem',
  heading: '1.125rem',
  body: '.9375rem',
  label: '.8125rem',
  caption: '.75rem',
  metric: '1.875rem',
} as const;

/** Durations in milliseconds. */
export const durations = {
  instant: 0,
  micro: 120,
  fast: 180,
  standard: 240,
  emphasis: 320,
  enter: 420,
  sheet: 400,
  stagger: 60,
} as const;

export type Duration = keyof typeof durations;

/** Cubic Bézier control points x1, y1, x2, y2. */
export const easings = {
  standard: [0.2, 0, 0, 1],
  decelerate: [0.05, 0.7, 0.1, 1],
  accelerate: [0.3, 0, 0.8, 0.15],
} as const satisfies Record<string, readonly [number, number, number, number]>;

export const fontFamilies = {
  sans: '"Inter Variable", sans-serif',
  mono: '"Inter Variable", sans-serif',
} as const;

export const material = { 'glass-opacity': '.55', 'stroke-width': '1px', glow: '1' } as const;

/** Colour name → [light, dark]. */
export const colours: Readonly<Record<string, readonly [string, string]>> = {
  accent: ['#111113', '#1effaa'],
  'accent-on': ['#fff', '#000'],
  'accent-muted': ['#ededef', '#0a1f18'],
  'text-selection': ['#cfd0d4', '#116149'],
  'accent-gradient-start': ['#2a2a2e', '#1effaa'],
  'accent-gradient-end': ['#111113', '#12c98a'],
  protected: ['#111113', '#1effaa'],
  'protected-on': ['#fff', '#000'],
  'protected-muted': ['#ececee', '#0a1f18'],
  warning: ['#8a5e0f', '#f5a623'],
  'warning-on': ['#fff', '#000'],
  'warning-muted': ['#f7efe0', '#2a1f0a'],
  danger: ['#c00', '#ff5b5b'],
  'danger-on': ['#fff', '#000'],
  'danger-muted': ['#fbe5e5', '#2a1010'],
  canvas: ['#fafafa', '#000'],
  surface: ['#fff', '#0c0e0e'],
  'surface-elevated': ['#f2f2f2', '#161818'],
  skeleton: ['#ececec', '#1a1d1d'],
  'surface-muted': ['#f7f7f7', '#1f2222'],
  'sidebar-surface': ['#f4f4f5', '#080909'],
  'nav-selected-fill': ['#e9e9eb', '#132a22'],
  'on-surface': ['#171717', '#ededed'],
  'on-surface-variant': ['#666', '#9a9e9e'],
  'on-surface-disabled': ['#a3a3a3', '#4a4e4e'],
  outline: ['#767676', '#6a6e6e'],
  'outline-variant': ['#eaeaea', '#242727'],
  'focus-ring': ['#111113', '#1effaa'],
  scrim: ['#0003', '#00000040'],
  'shadow-ambient': ['#0000001a', '#00000080'],
  'glass-fill': ['#fffc', '#16181899'],
  'glass-fill-top': ['#ffffffe6', '#1c1f1fb3'],
  'glass-fill-bottom': ['#ffffffb3', '#0f1111b3'],
  'glass-fill-strong': ['#fffffff2', '#161818e6'],
  'glass-frost': ['#ffffff8c', '#0c0e0e8c'],
  'glass-gloss': ['#ffffff59', '#ffffff17'],
  'glass-gloss-fade': ['#fff0', '#fff0'],
  'glass-fill-hover': ['#ffffffe6', '#1f2222b3'],
  'glass-stroke': ['#00000014', '#1effaa4d'],
  'space-base': ['#eef0f4', '#02040a'],
  'deep-indigo': ['#dfe3ee', '#0a0f2a'],
  'deep-space-mid': ['#e7eaf1', '#050818'],
  'electric-blue': ['#2f6bff', '#5b9dff'],
  ultraviolet: ['#6b4cff', '#8a6bff'],
  'globe-sphere': ['#e9eaec', '#05070a'],
  'globe-land': ['#c9cbd0', '#1a2a24'],
  'globe-coast': ['#9a9da4', '#1effaa66'],
  'globe-earth-land': ['#d5d7db', '#14201c'],
  'globe-earth-line': ['#b8bbc1', '#1effaa40'],
  'globe-atmosphere': ['#ffffff66', '#1effaa26'],
  'globe-city-light': ['#8a8d94', '#f5e6a3'],
  'globe-route': ['#111113', '#1effaa'],
  'globe-route-pulse': ['#11111366', '#1effaa80'],
  'globe-marker-selected': ['#111113', '#fff'],
  'marker-available': ['#2e3036', '#1effaa'],
  'marker-degraded': ['#8a5e0f', '#f5a623'],
  'marker-maintenance': ['#7a7d84', '#5b9dff'],
  'marker-unavailable': ['#a3a3a3', '#4a4e4e'],
  'traffic-down': ['#2e3036', '#1effaa'],
  'traffic-up': ['#7a7d84', '#5b9dff'],
  'latency-good': ['#2e3036', '#1effaa'],
  'latency-fair': ['#8a5e0f', '#f5a623'],
  'latency-poor': ['#c00', '#ff5b5b'],
  'latency-unknown': ['#a3a3a3', '#6a6e6e'],
  'brand-surface': ['#111113', '#0a1f18'],
  'brand-mark': ['#111113', '#1effaa'],
  'brand-tile-mark': ['#fff', '#1effaa'],
  'star-point': ['#11111340', '#fff'],
  'backdrop-glow-primary': ['#11111314', '#1effaa2e'],
  'backdrop-glow-primary-fade': ['#11111300', '#1effaa00'],
  'backdrop-glow-secondary': ['#5b9dff14', '#5b9dff24'],
  'backdrop-glow-secondary-fade': ['#5b9dff00', '#5b9dff00'],
  'connect-glow-accent': ['#11111333', '#1effaa66'],
  'connect-glow-protected': ['#11111333', '#1effaa66'],
  'connect-glow-warning': ['#8a5e0f33', '#f5a62366'],
  'connect-glow-danger': ['#cc000033', '#ff5b5b66'],
  'paper-surface': ['#faf8f3', '#141614'],
  'paper-raised': ['#fff', '#1b1e1b'],
  'paper-start': ['#fbf9f4', '#161916'],
  'paper-end': ['#f1eee6', '#0e100e'],
  'on-paper': ['#1d1c19', '#e8e6df'],
  'on-paper-variant': ['#6b675e', '#a29f96'],
  'paper-outline': ['#dcd7cb', '#2e322e'],
  'paper-rule': ['#e8e3d8', '#232623'],
  'paper-hatch': ['#0000000d', '#ffffff0d'],
  'paper-action': ['#1d1c19', '#1effaa'],
  'paper-action-strong': ['#000', '#5dffc2'],
  'on-paper-action': ['#fff', '#000'],
  'paper-illustration': ['#c9c3b4', '#2f4a3f'],
  'paper-status-idle': ['#8a867c', '#6a6e6e'],
  'paper-status-positive': ['#2e6b4f', '#1effaa'],
  'paper-status-warning': ['#8a5e0f', '#f5a623'],
  'paper-warning-fill': ['#f7efe0', '#2a1f0a'],
  'forest-tint': ['#e4ede7', '#0f2119'],
  'sage-button': ['#d9e4dc', '#1d3a2e'],
  'swatch-dark-surface': ['#0c0e0e', '#0c0e0e'],
  'swatch-dark-land': ['#1a2a24', '#1a2a24'],
  'swatch-dark-ink': ['#1effaa', '#1effaa'],
  'swatch-light-surface': ['#fff', '#fff'],
  'swatch-light-land': ['#d5d7db', '#d5d7db'],
  'swatch-light-ink': ['#111113', '#111113'],
  'atlas-managed': ['#111113', '#1effaa'],
  'atlas-self-hosted': ['#6b4cff', '#8a6bff'],
  'atlas-proxy': ['#2f6bff', '#5b9dff'],
  'route-surface': ['#f5f5f6', '#0f1212'],
  'route-ink': ['#171717', '#ededed'],
  'route-line': ['#c9cbd0', '#2a2e2e'],
  'route-node': ['#767676', '#6a6e6e'],
  'route-selected': ['#111113', '#1effaa'],
  'on-route-selected': ['#fff', '#000'],
  'update-surface': ['#f5f5f6', '#0f1212'],
  'update-ink': ['#171717', '#ededed'],
  'update-outline': ['#eaeaea', '#242727'],
  'update-muted-ink': ['#666', '#9a9e9e'],
  'update-track': ['#e4e4e7', '#1f2222'],
  'update-fill': ['#111113', '#1effaa'],
  'update-action': ['#111113', '#1effaa'],
  'on-update-action': ['#fff', '#000'],
  'update-secondary': ['#ededef', '#161818'],
  'settings-panel-start': ['#fff', '#101313'],
  'settings-panel-end': ['#f7f7f7', '#0a0c0c'],
  'settings-panel-outline': ['#eaeaea', '#1effaa26'],
  'menu-shadow': ['#0000001f', '#0000008c'],
  'native-window': ['#f6f7f9', '#0b0e13'],
  'glass-overlay-top': ['#ffffff80', '#ffffff14'],
  'glass-overlay-bottom': ['#ffffff33', '#ffffff05'],
  'bevel-light': ['#ffffffcc', '#ffffff1f'],
  'bevel-shade': ['#0000000f', '#00000066'],
  'floating-shadow': ['#00000024', '#000000a6'],
  'globe-night': ['#161719', '#000'],
  'overlay-scrim': ['#000000bf', '#000000bf'],
  'menu-curtain': ['#00000014', '#00000066'],
  'dialog-shadow': ['#00000033', '#000000b3'],
  'sign-in-shadow': ['#0000001f', '#00000099'],
  'sidebar-shadow': ['#00000014', '#00000080'],
  'tray-neutral': ['#767676', '#9a9e9e'],
  'tray-on-fill': ['#111113', '#1effaa'],
  'tray-badge-ring': ['#fff', '#000'],
  'shadow-ink': ['#000', '#000'],
  'monochrome-light': ['#fff', '#fff'],
  'monochrome-dark': ['#111113', '#111113'],
  'installer-text': ['#171717', '#ededed'],
  'installer-secondary-text': ['#666', '#9a9e9e'],
  'installer-hint': ['#767676', '#6a6e6e'],
  'installer-error': ['#c00', '#ff5b5b'],
};

/** Roles mixed from the colours, the same rule in both themes: [role, base colour, percent]. */
export const derivedRoles: readonly (readonly [string, string, number | null])[] = [
  ['label-primary', 'on-surface', null],
  ['label-secondary', 'on-surface-variant', null],
  ['label-tertiary', 'on-surface-variant', null],
  ['control-fill', 'on-surface', 8],
  ['control-stroke', 'on-surface', 16],
  ['hover-tint', 'accent', 12],
];

export const textStyles = {
  'ov-text-large-title': { size: 'var(--ov-font-display)', weight: 400, lineHeight: '2.5rem' },
  'ov-text-title2': { size: 'var(--ov-font-title)', weight: 400, lineHeight: '1.75rem' },
  'ov-text-title3': { size: 'var(--ov-font-title)', weight: 400, lineHeight: '1.75rem' },
  'ov-text-headline': { size: 'var(--ov-font-heading)', weight: 600, lineHeight: '1.5rem' },
  'ov-text-body': { size: 'var(--ov-font-body)', weight: 400, lineHeight: '1.25rem' },
  'ov-text-callout': { size: 'var(--ov-font-body)', weight: 400, lineHeight: '1.25rem' },
  'ov-text-subheadline': { size: 'var(--ov-font-body)', weight: 400, lineHeight: '1.25rem' },
  'ov-text-footnote': { size: 'var(--ov-font-label)', weight: 400, lineHeight: '1.125rem' },
  'ov-text-caption': { size: 'var(--ov-font-caption)', weight: 400, lineHeight: '1rem' },
  'ov-text-caption2': { size: 'var(--ov-font-caption)', weight: 400, lineHeight: '1rem' },
  'ov-text-rounded-48': { size: '3rem', weight: 700, lineHeight: '3rem' },
  'ov-text-rounded-40': { size: '2.5rem', weight: 700, lineHeight: '2.5rem' },
  'ov-text-rounded-34': { size: '2.125rem', weight: 700, lineHeight: '2.125rem' },
} as const;

export type TextStyle = keyof typeof textStyles | 'ov-text-mono';

/** The style property that holds a token: cssVar('space', 'md') → "--ov-space-md". */
export function cssVar(group: string, name: string): string {
  return `--ov-${group}-${name}`;
}

/** The colour property: "--ov-" and the colour's name. */
export function colourVar(name: string): string {
  return `--ov-${name}`;
}

export function colourValue(name: string, theme: Theme): string | undefined {
  const pair = colours[name];
  return pair ? pair[theme === 'light' ? 0 : 1] : undefined;
}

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
    '/* Written from tokens.ts by tokensCss(); edit the tables there, not this file. */\n',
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
