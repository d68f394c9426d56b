import { useEffect, useMemo, type RefObject } from 'react';
import { frameAbove } from './camera';
import type { Marker, MarkerSource } from './markers';
import type { GlobePalette } from './palette';
import { routeFocus, type Route } from './scene';
import { drawStaticGlobe, staticProjection } from './static-globe';

export interface StaticPicture {
  readonly canvas: RefObject<HTMLCanvasElement | null>;
  /** Whether the flat picture is the one shown. */
  readonly shown: boolean;
  readonly size: { readonly width: number; readonly height: number };
  readonly palette: GlobePalette;
  readonly sources: readonly MarkerSource[];
  readonly markers: readonly Marker[];
  readonly selectedId: string | null;
  readonly route: Route | null;
  readonly focusElevationDeg: number;
}

export interface StaticPin {
  readonly marker: Marker;
  readonly p: { readonly x: number; readonly y: number; readonly z: number };
}

/**
 * The flat picture, framed as the live camera would be, drawn while it is shown; answers the pins on its
 * visible side, the selected one last so that it lies over the others.
 */
export function useStaticPicture(picture: StaticPicture): StaticPin[] {
  const { canvas, shown, size, palette, sources, markers, selectedId, route, focusElevationDeg } = picture;
  const camera = useMemo(() => {
    const selected = sources.find((marker) => marker.id === selectedId);
    const focus = route ? routeFocus(route) : selected ? { latitude: selected.latitude, longitude: selected.longitude } : null;
    return { orientation: focus ? frameAbove(focus, (focusElevationDeg * Math.PI) / 180) : ([0, 0, 0, 1] as const) };
  }, [sources, selectedId, route, focusElevationDeg]);

  useEffect(() => {
    const element = canvas.current;
    if (!shown || !element || size.width === 0 || size.height === 0) return;
    const ratio = window.devicePixelRatio || 1;
    element.width = Math.max(1, Math.round(size.width * ratio));
    element.height = Math.max(1, Math.round(size.height * ratio));
    const context = element.getContext('2d');
    if (context) drawStaticGlobe(context, size.width, size.height, ratio, palette, camera, route);
  }, [canvas, shown, size, palette, camera, route]);

  if (!shown || size.width <= 0) return [];
  return markers
    .map((marker) => ({ marker, p: staticProjection(size.width, size.height, camera, marker.unit, 1) }))
    .filter(({ p }) => p.z > 0)
    .sort((a, b) => Number(a.marker.selected) - Number(b.marker.selected) || a.p.z - b.p.z);
}
