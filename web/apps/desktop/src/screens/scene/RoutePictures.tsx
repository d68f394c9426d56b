import type { CSSProperties, ReactNode } from 'react';
import { Icon, useReducedMotion } from '../../design';
import { BOX, CHAIN_POINTS, linePath, packetDelays, percentOf, softCurve, type Point } from './route-geometry';
// The pictures' own styles, wherever they are shown (the split-tunnel modes load no other scene part).
import './scene.css';

export type TileState =
  'idle' | 'active' | 'tunnel' | 'inactive' | 'running' | 'pass' | 'fail' | 'selected' | 'occupied' | 'vacant' | string;
export type PathStyle = 'tunnel' | 'direct' | 'passed' | 'idle' | 'running' | 'pass' | 'fail' | 'inactive' | string;

interface PictureTile {
  readonly at: Point;
  readonly icon: string;
  readonly label?: ReactNode;
  readonly state?: TileState;
  readonly beacon?: boolean;
}

interface PicturePath {
  readonly d: string;
  readonly style: PathStyle;
  readonly glow?: boolean;
  readonly packets?: { readonly count: number; readonly seconds: number };
}

/** The part of the box a picture shows, top to bottom in box units. */
interface Band {
  readonly top: number;
  readonly height: number;
}

const FULL_BAND: Band = { top: 0, height: BOX.height };
// A chain lies on one line low in the box: its picture shows the band around that line (with room for the
// labels under the tiles), so it sits with the text it illustrates instead of under an empty floor.
const CHAIN_BAND: Band = { top: 70, height: 100 };
// The mode picture's tiles stand between y 40 and 134: its band ends just past their faces and shadows.
const MODE_BAND: Band = { top: 14, height: 146 };

/** The floor, the paths with their packets, and the tiles of one route picture; hidden from assistive technology. */
function RoutePicture({
  kind,
  focus,
  paths,
  tiles,
  ground,
  band = FULL_BAND,
}: {
  readonly kind: string;
  readonly focus: Point;
  readonly paths: readonly PicturePath[];
  readonly tiles: readonly PictureTile[];
  readonly ground?: ReactNode;
  readonly band?: Band;
}) {
  const reduced = useReducedMotion();
  const place = (point: Point) => percentOf({ x: point.x, y: ((point.y - band.top) * BOX.height) / band.height });
  const light = place(focus);
  return (
    <div
      className="route-picture"
      data-picture={kind}
      aria-hidden="true"
      style={{ '--route-focus-x': light.left, '--route-focus-y': light.top, aspectRatio: `${BOX.width} / ${band.height}` } as CSSProperties}
    >
      {ground && <div className="route-picture__ground">{ground}</div>}
      <svg className="route-picture__paths" viewBox={`0 ${band.top} ${BOX.width} ${band.height}`} preserveAspectRatio="xMidYMid meet">
        {paths.map((path, index) => (
          <g key={index} className="route-picture__path" data-style={path.style} data-glow={path.glow ? 'true' : undefined}>
            <path d={path.d} fill="none" />
            {!reduced &&
              path.packets &&
              packetDelays(path.packets.count, path.packets.seconds).map((begin, packet) => (
                <circle key={packet} r={3.2} className="route-picture__packet">
                  <animateMotion
                    dur={`${path.packets!.seconds}s`}
                    begin={begin}
                    repeatCount="indefinite"
                    path={path.d}
                    calcMode="spline"
                    keyTimes="0;1"
                    keySplines="0.4 0 0.6 1"
                  />
                </circle>
              ))}
          </g>
        ))}
      </svg>
      {tiles.map((tile, index) => (
        <div key={index} className="route-picture__tile" data-state={tile.state ?? 'idle'} style={place(tile.at)}>
          <span className="route-picture__shadow" />
          {tile.beacon && <span className="route-picture__beacon" />}
          <span className="route-picture__face">
            <Icon name={tile.icon} size={18} />
          </span>
          {tile.label && <span className="route-picture__label">{tile.label}</span>}
        </div>
      ))}
    </div>
  );
}

export interface RouteStep {
  readonly icon: string;
  readonly label: ReactNode;
}

const chainTiles = (steps: readonly RouteStep[], state: (index: number) => TileState, beacon?: number): PictureTile[] =>
  steps.slice(0, 3).map((step, index) => ({
    at: CHAIN_POINTS[index]!,
    icon: step.icon,
    label: step.label,
    state: state(index),
    beacon: beacon === index,
  }));

const segment = (index: number) => linePath([CHAIN_POINTS[index]!, CHAIN_POINTS[index + 1]!]);

export function ModePicture({ mode }: { readonly mode: 'off' | 'onlyListed' | 'bypass' | string }) {
  const origin = { x: 46, y: 96 };
  const tunnel = { x: 246, y: 40 };
  const direct = { x: 246, y: 134 };
  const off = mode === 'off';
  const listed = mode === 'onlyListed';
  const paths: PicturePath[] = [{ d: softCurve(origin, tunnel), style: 'tunnel', packets: { count: listed ? 2 : 4, seconds: 2.8 } }];
  paths.push({
    d: softCurve(origin, direct),
    style: off ? 'inactive' : 'direct',
    packets: off ? undefined : { count: listed ? 4 : 2, seconds: 3.4 },
  });
  return (
    <RoutePicture
      kind="mode"
      band={MODE_BAND}
      focus={origin}
      paths={paths}
      tiles={[
        { at: origin, icon: 'desktopcomputer', state: 'active' },
        { at: tunnel, icon: 'shield.lefthalf.filled', state: 'tunnel' },
        { at: direct, icon: 'globe', state: off ? 'inactive' : 'idle' },
      ]}
    />
  );
}

export function ChainPicture({
  steps,
  tunnel,
  pending,
}: {
  readonly steps: readonly RouteStep[];
  readonly tunnel: boolean;
  readonly pending?: boolean;
}) {
  const paths: PicturePath[] = pending
    ? [{ d: linePath([CHAIN_POINTS[0]!, CHAIN_POINTS[2]!]), style: 'direct' }]
    : [
        { d: segment(0), style: tunnel ? 'tunnel' : 'direct' },
        { d: segment(1), style: 'tunnel' },
        { d: linePath(CHAIN_POINTS), style: 'carrier', packets: { count: 4, seconds: 3 } },
      ];
  return (
    <RoutePicture
      kind="chain"
      band={CHAIN_BAND}
      focus={CHAIN_POINTS[1]!}
      paths={paths}
      tiles={chainTiles(steps, (index) => (index === 1 && pending ? 'inactive' : index === 1 ? 'tunnel' : 'active'))}
    />
  );
}

export function HealthPicture({ steps, states }: { readonly steps: readonly RouteStep[]; readonly states: readonly [string, string] }) {
  const running = states.includes('running');
  const paths: PicturePath[] = [0, 1].map((index) => ({ d: segment(index), style: states[index]!, glow: states[index] === 'pass' }));
  if (running) paths.push({ d: linePath(CHAIN_POINTS), style: 'carrier', packets: { count: 3, seconds: 1.6 } });
  return (
    <RoutePicture
      kind="health"
      band={CHAIN_BAND}
      focus={CHAIN_POINTS[1]!}
      paths={paths}
      tiles={chainTiles(steps, (index) => (index === 0 ? 'active' : states[index - 1]!), running ? 1 : undefined)}
    />
  );
}

/** One tile, lit with a beacon while active: a status at a glance. */
export function BeaconPicture({
  icon,
  active,
  state,
}: {
  readonly icon: string;
  readonly active: boolean;
  readonly state?: TileState | null;
}) {
  const at = { x: 186, y: 92 };
  return (
    <RoutePicture
      kind="beacon"
      focus={at}
      paths={[]}
      tiles={[{ at, icon, state: state ?? (active ? 'active' : 'idle'), beacon: active }]}
    />
  );
}
