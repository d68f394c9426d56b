import type { CSSProperties } from 'react';
import { composedDrawings, filledDrawings, iconAliases, outlineDrawings, type ComposedDrawing } from './icon-drawings';

export type IconDrawing =
  | { readonly kind: 'outline'; readonly path: string }
  | { readonly kind: 'filled'; readonly path: string }
  | ({ readonly kind: 'composed' } & ComposedDrawing);

export interface IconSources {
  readonly outline: Readonly<Record<string, string>>;
  readonly filled: Readonly<Record<string, string>>;
  readonly composed: Readonly<Record<string, ComposedDrawing>>;
  readonly aliases: Readonly<Record<string, string>>;
}

/** Name → drawing, aliases resolved. An alias must point at a drawing, not at another alias,
 *  so a misspelt target fails the build of the registry instead of showing a blank. */
export function buildIconRegistry(sources: IconSources): ReadonlyMap<string, IconDrawing> {
  const registry = new Map<string, IconDrawing>();
  for (const [name, path] of Object.entries(sources.outline)) registry.set(name, { kind: 'outline', path });
  for (const [name, path] of Object.entries(sources.filled)) registry.set(name, { kind: 'filled', path });
  for (const [name, drawing] of Object.entries(sources.composed)) registry.set(name, { kind: 'composed', ...drawing });
  for (const [alias, target] of Object.entries(sources.aliases)) {
    const drawing = registry.get(target);
    if (!drawing || Object.hasOwn(sources.aliases, target)) {
      throw new Error(`псевдоним ${alias} указывает на ненарисованный ${target}`);
    }
    registry.set(alias, drawing);
  }
  return registry;
}

export const icons = buildIconRegistry({
  outline: outlineDrawings,
  filled: filledDrawings,
  composed: composedDrawings,
  aliases: iconAliases,
});

export interface IconProps {
  readonly name: string;
  /** Width and height; a number is pixels. */
  readonly size?: number | string;
  /** Given, the icon is announced with it; otherwise it is hidden from assistive technology. */
  readonly label?: string;
  readonly className?: string;
  readonly style?: CSSProperties;
}

const STROKE = {
  fill: 'none',
  stroke: 'currentColor',
  strokeWidth: 1.75,
  strokeLinecap: 'round',
  strokeLinejoin: 'round',
} as const;

export function Icon({ name, size = '1em', label, className, style }: IconProps) {
  const drawing = icons.get(name);
  const classes = ['ov-icon', className].filter(Boolean).join(' ');
  const a11y = label ? { role: 'img', 'aria-label': label } : { 'aria-hidden': true as const };
  if (!drawing) {
    return (
      <span
        className={classes}
        data-icon-missing={name}
        style={{ display: 'inline-block', width: size, height: size, ...style }}
        {...a11y}
      />
    );
  }
  return (
    <svg className={classes} data-icon={name} viewBox="0 0 24 24" width={size} height={size} style={style} focusable="false" {...a11y}>
      {drawing.kind === 'outline' && <path d={drawing.path} {...STROKE} />}
      {drawing.kind === 'filled' && <path d={drawing.path} fill="currentColor" fillRule="evenodd" />}
      {drawing.kind === 'composed' && (
        <>
          <path d={drawing.outline} {...STROKE} />
          <path d={drawing.filled} fill="currentColor" fillRule="evenodd" />
        </>
      )}
    </svg>
  );
}
