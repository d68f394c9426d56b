import { useCallback, useEffect, useId, useLayoutEffect, useMemo, useRef, useState } from 'react';
import type { Theme } from '../../design/tokens';
import type { Position } from './coordinates';
import { LiveControls, MarkerStateTexts, StaticPins } from './GlobeControls';
import { markersOf, type MarkerSource } from './markers';
import { buildPalette, type GlobeGlow } from './palette';
import { chooseTier, FramePace, gpuClassFrom, type PaceLevel, type QualityTier } from './quality';
import type { FrameScheduler } from './scheduler';
import { GlobeScene, type Route, type RoutePhase } from './scene';
import { useDocumentHidden } from './use-document-hidden';
import { useFrameLoop } from './use-frame-loop';
import { useGestures } from './use-gestures';
import { FRESH_HEALTH, useGlobeRenderer, type RendererHealth } from './use-globe-renderer';
import { useStaticPicture } from './use-static-picture';
import { userPosition } from './user-position';

export interface GlobeLabels {
  readonly interactive: string;
  readonly staticFallback: string;
  readonly gestureHint: string;
  readonly selected: string;
  readonly available: string;
  readonly degraded: string;
  readonly maintenance: string;
  readonly unavailable: string;
}

export interface RouteTarget {
  readonly destination: Position;
  readonly phase: RoutePhase;
}

export interface GlobeViewProps {
  readonly markers: readonly MarkerSource[];
  readonly selectedId: string | null;
  readonly theme: Theme;
  readonly labels: GlobeLabels;
  readonly onSelect: (id: string) => void;
  readonly reducedMotion: boolean;
  readonly ambientMotion: boolean;
  readonly freeRotation: boolean;
  readonly landCloudPath: string;
  readonly earthTexturePath: string;
  readonly bordersPath: string;
  readonly liveElements: boolean;
  readonly route: RouteTarget | null;
  readonly focusElevationDeg: number;
  readonly paused: boolean;
  readonly onBattery: boolean;
  /** What the atmosphere tells of the connection; quiet when not given. */
  readonly glow?: GlobeGlow;
  /** What the host says draws its GL: 'pending' holds the renderer back until it has said (a software GPU then
   *  never builds one); absent, the globe asks its own context. */
  readonly hostGraphics?: 'pending' | { readonly renderer: string | null };
}

/** The home screen's globe: the live WebGL2 scene, or the flat picture with marker buttons where that
 *  cannot run. */
export function GlobeView(props: GlobeViewProps) {
  const root = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const staticCanvas = useRef<HTMLCanvasElement>(null);
  const hintId = useId();
  // The scene calls back long after the render that built it: it reaches the latest callback through this.
  const onSelect = useRef(props.onSelect);
  useLayoutEffect(() => {
    onSelect.current = props.onSelect;
  }, [props.onSelect]);
  const [scene] = useState(() => new GlobeScene((id) => onSelect.current(id), props.freeRotation));
  const [origin] = useState(() => userPosition());
  const [health, setHealth] = useState<RendererHealth>(FRESH_HEALTH);
  const [size, setSize] = useState({ width: 0, height: 0 });
  const hidden = useDocumentHidden();
  const [pace] = useState(() => new FramePace());
  const [paceLevel, setPaceLevel] = useState<PaceLevel>(0);
  const scheduler = useRef<FrameScheduler | null>(null);
  const wake = useCallback(() => scheduler.current?.wake(), []);

  const hostRenderer = props.hostGraphics && props.hostGraphics !== 'pending' ? props.hostGraphics.renderer : null;
  const gpu = hostRenderer !== null ? gpuClassFrom(hostRenderer, null) : health.gpu;
  const tier: QualityTier = chooseTier({ gpu, hidden, powerConstrained: props.onBattery, pace: paceLevel });
  const palette = useMemo(() => buildPalette(props.theme, undefined, props.glow), [props.theme, props.glow]);
  const route: Route | null = useMemo(
    () => (props.route ? { origin, destination: props.route.destination, phase: props.route.phase } : null),
    [props.route, origin],
  );

  // The renderer: built unless the tier is the static picture or building failed; a software GPU, found
  // once the first renderer tells its name, sends the globe to the static picture for good.
  const renderer = useGlobeRenderer({
    canvas,
    wanted: tier !== 'staticImage' && props.hostGraphics !== 'pending',
    health,
    setHealth,
    palette,
    files: { landCloudPath: props.landCloudPath, earthTexturePath: props.earthTexturePath, bordersPath: props.bordersPath },
    wake,
  });
  const live = renderer !== null && !health.lost;
  const mode = live ? 'live' : 'static';

  // The scene takes what this render decided before any effect or event can ask it for a frame.
  useLayoutEffect(() => {
    scene.tier = tier;
    scene.reducedMotion = props.reducedMotion;
    scene.liveElements = props.liveElements;
    scene.focusElevation = (props.focusElevationDeg * Math.PI) / 180;
    scene.gesturesEnabled = live && tier !== 'staticImage' && tier !== 'suspended';
  }, [scene, tier, props.reducedMotion, props.liveElements, props.focusElevationDeg, live]);

  useEffect(() => {
    const element = root.current;
    if (!element) return;
    const observer = new ResizeObserver(() => setSize({ width: element.clientWidth, height: element.clientHeight }));
    observer.observe(element);
    setSize({ width: element.clientWidth, height: element.clientHeight });
    return () => observer.disconnect();
  }, []);

  useEffect(() => {
    scene.setMarkers(props.markers, props.selectedId, performance.now() / 1000);
    wake();
  }, [scene, props.markers, props.selectedId, wake]);

  useEffect(() => {
    scene.setRoute(route, performance.now() / 1000);
    wake();
  }, [scene, route, wake]);

  useEffect(() => {
    wake();
  }, [tier, size, renderer, props.reducedMotion, props.liveElements, wake]);

  useFrameLoop({
    scheduler,
    scene,
    renderer,
    paused: props.paused,
    pace,
    onPaceLevel: setPaceLevel,
    inputs: {
      tier,
      size,
      reducedMotion: props.reducedMotion,
      liveElements: props.liveElements,
      ambientMotion: props.ambientMotion,
    },
  });
  const gestures = useGestures(scene, canvas, wake);

  const markers = useMemo(() => markersOf(props.markers, props.selectedId), [props.markers, props.selectedId]);
  const pins = useStaticPicture({
    canvas: staticCanvas,
    shown: mode === 'static',
    size,
    palette,
    sources: props.markers,
    markers,
    selectedId: props.selectedId,
    route,
    focusElevationDeg: props.focusElevationDeg,
  });

  return (
    <div
      ref={root}
      className="ov-globe"
      data-testid="globe"
      data-globe-mode={mode}
      data-globe-quality={tier}
      data-globe-drawn={health.drawn ? 'true' : 'false'}
    >
      <canvas ref={canvas} className="ov-globe__canvas" data-testid="globe-canvas" hidden={mode !== 'live'} {...gestures.pointer} />
      <canvas
        ref={staticCanvas}
        className="ov-globe__canvas"
        data-testid="globe-static-canvas"
        hidden={mode !== 'static'}
        aria-hidden="true"
      />
      <MarkerStateTexts hintId={hintId} labels={props.labels} />
      {mode === 'live' ? (
        <LiveControls hintId={hintId} labels={props.labels} markers={markers} onSelect={props.onSelect} onKeyDown={gestures.onKeyDown} />
      ) : (
        <StaticPins hintId={hintId} labels={props.labels} pins={pins} onSelect={props.onSelect} />
      )}
    </div>
  );
}
