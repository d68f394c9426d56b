import { useEffect, useId, useMemo, useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import type { Theme } from '../../design/tokens';
import { frameAbove } from './camera';
import type { Position, Vec3 } from './coordinates';
import { fetchEarth, fetchLandCloud, type Earth, type LandCloud } from './data-files';
import { canChoose, markersOf, type Marker, type MarkerSource } from './markers';
import { buildPalette, type GlobeGlow } from './palette';
import { chooseTier, FramePace, gpuClassOf, rendererString, type GpuClass, type PaceLevel, type QualityTier } from './quality';
import { GlobeRenderer } from './renderer';
import { FrameScheduler } from './scheduler';
import { GlobeScene, routeFocus, type Route, type RoutePhase } from './scene';
import { drawStaticGlobe, staticProjection } from './static-globe';
import { subSolarPoint } from './sun';
import { unitVector } from './coordinates';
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
}

interface Health {
  readonly gpu: GpuClass | null;
  readonly drawn: boolean;
  readonly lost: boolean;
  readonly failed: boolean;
}

const FRESH: Health = { gpu: null, drawn: false, lost: false, failed: false };

// The files are the same for every globe of the page: fetched once.
let landCloudLoad: Promise<LandCloud | null> | null = null;
let earthLoad: Promise<Earth | null> | null = null;

function useDocumentHidden(): boolean {
  const [hidden, setHidden] = useState(() => document.visibilityState === 'hidden');
  useEffect(() => {
    const update = () => setHidden(document.visibilityState === 'hidden');
    document.addEventListener('visibilitychange', update);
    return () => document.removeEventListener('visibilitychange', update);
  }, []);
  return hidden;
}

const AVAILABILITY_LABEL = {
  available: 'available',
  degraded: 'degraded',
  maintenance: 'maintenance',
  unavailable: 'unavailable',
} as const;

/** The home screen's globe: the live WebGL2 scene, or the flat picture with marker buttons where that
 *  cannot run. */
export function GlobeView(props: GlobeViewProps) {
  const root = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const staticCanvas = useRef<HTMLCanvasElement>(null);
  const hintId = useId();
  const latest = useRef(props);
  latest.current = props;
  const [scene] = useState(() => new GlobeScene((id) => latest.current.onSelect(id), props.freeRotation));
  const [origin] = useState(() => userPosition());
  const [health, setHealth] = useState<Health>(FRESH);
  const [renderer, setRenderer] = useState<GlobeRenderer | null>(null);
  const [size, setSize] = useState({ width: 0, height: 0 });
  const hidden = useDocumentHidden();
  const [pace] = useState(() => new FramePace());
  const [paceLevel, setPaceLevel] = useState<PaceLevel>(0);
  const tier: QualityTier = chooseTier({ gpu: health.gpu, hidden, powerConstrained: props.onBattery, pace: paceLevel });
  const live = renderer !== null && !health.lost;
  const mode = live ? 'live' : 'static';
  const palette = useMemo(() => buildPalette(props.theme, undefined, props.glow), [props.theme, props.glow]);
  const route: Route | null = useMemo(
    () => (props.route ? { origin, destination: props.route.destination, phase: props.route.phase } : null),
    [props.route, origin],
  );
  const sun = useRef<Vec3 | null>(null);
  const scheduler = useRef<FrameScheduler | null>(null);
  const wake = () => scheduler.current?.wake();
  const state = useRef({ tier, renderer, size, palette });
  state.current = { tier, renderer, size, palette };

  scene.tier = tier;
  scene.reducedMotion = props.reducedMotion;
  scene.liveElements = props.liveElements;
  scene.focusElevation = (props.focusElevationDeg * Math.PI) / 180;
  scene.gesturesEnabled = live && tier !== 'staticImage' && tier !== 'suspended';

  useEffect(() => {
    const element = root.current;
    if (!element) return;
    const observer = new ResizeObserver(() => setSize({ width: element.clientWidth, height: element.clientHeight }));
    observer.observe(element);
    setSize({ width: element.clientWidth, height: element.clientHeight });
    return () => observer.disconnect();
  }, []);

  // The renderer: built unless the tier is the static picture or building failed; a software GPU, found
  // once the first renderer tells its name, sends the globe to the static picture for good.
  const wantRenderer = tier !== 'staticImage' && !health.failed;
  useEffect(() => {
    const element = canvas.current;
    if (!wantRenderer || !element) return;
    const created = GlobeRenderer.create(element, {
      palette: state.current.palette,
      landCloud: null,
      earth: 'pending',
      onContextLost: () => setHealth((h) => ({ ...h, lost: true })),
      onContextRestored: () => {
        setHealth((h) => ({ ...h, lost: false }));
        scheduler.current?.wake();
      },
      onFirstFrame: () => setHealth((h) => ({ ...h, drawn: true })),
    });
    if (!created) {
      setHealth((h) => ({ ...h, failed: true }));
      return;
    }
    const gpu = gpuClassOf(rendererString(created.gl));
    setHealth((h) => ({ gpu, drawn: false, lost: false, failed: h.failed }));
    setRenderer(created);
    landCloudLoad ??= fetchLandCloud(props.landCloudPath);
    earthLoad ??= fetchEarth(props.earthTexturePath, props.bordersPath);
    let current = true;
    void landCloudLoad.then((cloud) => {
      if (!current) return;
      created.setLandCloud(cloud);
      scheduler.current?.wake();
    });
    void earthLoad.then((earth) => {
      if (!current) return;
      created.setEarth(earth);
      scheduler.current?.wake();
    });
    return () => {
      current = false;
      created.dispose();
      setRenderer(null);
    };
    // Files and callbacks are fixed for a globe's life.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [wantRenderer]);

  useEffect(() => {
    scene.setMarkers(props.markers, props.selectedId, performance.now() / 1000);
    wake();
  }, [scene, props.markers, props.selectedId]);

  useEffect(() => {
    scene.setRoute(route, performance.now() / 1000);
    wake();
  }, [scene, route]);

  useEffect(() => {
    renderer?.setPalette(palette);
    wake();
  }, [renderer, palette]);

  useEffect(() => {
    wake();
  }, [tier, size, renderer, props.reducedMotion, props.liveElements]);

  useEffect(() => {
    const update = () => {
      sun.current = unitVector(subSolarPoint(new Date()));
      scheduler.current?.wake();
    };
    update();
    const timer = window.setInterval(update, 60_000);
    return () => window.clearInterval(timer);
  }, []);

  // The frame loop runs only while the globe is shown and drawing live.
  useEffect(() => {
    if (props.paused || !renderer) return;
    const loop = new FrameScheduler((nowMs) => {
      const { tier: currentTier, size: currentSize } = state.current;
      const now = nowMs / 1000;
      scene.setViewport(currentSize.width, currentSize.height);
      const rate = scene.step(now);
      renderer.setMarkers(scene.visible);
      // A renderer that the pace rule found slow draws half as many pixels each way.
      renderer.resize(currentSize.width, currentSize.height, window.devicePixelRatio || 1, pace.level >= 1 ? 0.5 : 1);
      const animate = currentTier === 'balanced' && !latest.current.reducedMotion;
      renderer.draw({
        orientation: scene.camera.orientation,
        zoom: scene.camera.zoom,
        tier: currentTier,
        reducedMotion: latest.current.reducedMotion,
        time: now,
        animate,
        liveElements: latest.current.liveElements,
        ambientMotion: latest.current.ambientMotion,
        sun: sun.current,
        route: scene.routeState,
      });
      if (pace.frame(nowMs, rate)) setPaceLevel(pace.level);
      return rate;
    });
    scheduler.current = loop;
    loop.wake();
    return () => {
      loop.stop();
      pace.idle();
      if (scheduler.current === loop) scheduler.current = null;
    };
  }, [props.paused, renderer, scene, pace]);

  useEffect(() => {
    const blur = () => {
      scene.cancelGestures();
      const element = canvas.current;
      if (element) for (const id of captured.current) if (element.hasPointerCapture(id)) element.releasePointerCapture(id);
      captured.current.clear();
    };
    window.addEventListener('blur', blur);
    return () => window.removeEventListener('blur', blur);
  }, [scene]);
  const captured = useRef(new Set<number>());

  // The static picture, framed like the live camera would be.
  const staticCamera = useMemo(() => {
    const selected = props.markers.find((marker) => marker.id === props.selectedId);
    const focus = route ? routeFocus(route) : selected ? { latitude: selected.latitude, longitude: selected.longitude } : null;
    return { orientation: focus ? frameAbove(focus, (props.focusElevationDeg * Math.PI) / 180) : ([0, 0, 0, 1] as const) };
  }, [props.markers, props.selectedId, route, props.focusElevationDeg]);

  useEffect(() => {
    const element = staticCanvas.current;
    if (mode !== 'static' || !element || size.width === 0 || size.height === 0) return;
    const ratio = window.devicePixelRatio || 1;
    element.width = Math.max(1, Math.round(size.width * ratio));
    element.height = Math.max(1, Math.round(size.height * ratio));
    const context = element.getContext('2d');
    if (context) drawStaticGlobe(context, size.width, size.height, ratio, palette, staticCamera, route);
  }, [mode, size, palette, staticCamera, route]);

  const markers = useMemo(() => markersOf(props.markers, props.selectedId), [props.markers, props.selectedId]);
  const selected = markers.find((marker) => marker.selected);
  const stateId = (marker: Marker) => `${hintId}-${marker.selected ? 'selected' : AVAILABILITY_LABEL[marker.availability]}`;
  const choose = (marker: Marker) => {
    if (canChoose(marker)) props.onSelect(marker.id);
  };

  const counts = (event: PointerEvent) => event.pointerType !== 'mouse' || event.button === 0;
  const onPointerDown = (event: PointerEvent<HTMLCanvasElement>) => {
    if (!counts(event) || !scene.gesturesEnabled) return;
    event.currentTarget.setPointerCapture?.(event.pointerId);
    captured.current.add(event.pointerId);
    scene.pointerDown(event.pointerId, event.nativeEvent.offsetX, event.nativeEvent.offsetY, event.timeStamp / 1000);
    wake();
  };
  const onPointerMove = (event: PointerEvent<HTMLCanvasElement>) => {
    scene.pointerMove(event.pointerId, event.nativeEvent.offsetX, event.nativeEvent.offsetY, event.timeStamp / 1000);
    wake();
  };
  const onPointerUp = (event: PointerEvent<HTMLCanvasElement>) => {
    captured.current.delete(event.pointerId);
    scene.pointerUp(event.pointerId, event.nativeEvent.offsetX, event.nativeEvent.offsetY, event.timeStamp / 1000);
    wake();
  };
  const onPointerCancel = (event: PointerEvent<HTMLCanvasElement>) => {
    captured.current.delete(event.pointerId);
    scene.pointerCancel(event.pointerId);
    wake();
  };
  const onKeyDown = (event: KeyboardEvent) => {
    const direction = ({ ArrowLeft: 'left', ArrowRight: 'right', ArrowUp: 'up', ArrowDown: 'down' } as const)[event.key as 'ArrowLeft'];
    if (!direction) return;
    event.preventDefault();
    scene.key(direction, performance.now() / 1000);
    wake();
  };

  const staticButtons =
    mode === 'static' && size.width > 0
      ? markers
          .map((marker) => ({ marker, p: staticProjection(size.width, size.height, staticCamera, marker.unit, 1) }))
          .filter(({ p }) => p.z > 0)
          .sort((a, b) => Number(a.marker.selected) - Number(b.marker.selected) || a.p.z - b.p.z)
      : [];

  return (
    <div
      ref={root}
      className="ov-globe"
      data-testid="globe"
      data-globe-mode={mode}
      data-globe-quality={tier}
      data-globe-drawn={health.drawn ? 'true' : 'false'}
    >
      <canvas
        ref={canvas}
        className="ov-globe__canvas"
        data-testid="globe-canvas"
        hidden={mode !== 'live'}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={onPointerCancel}
      />
      <canvas
        ref={staticCanvas}
        className="ov-globe__canvas"
        data-testid="globe-static-canvas"
        hidden={mode !== 'static'}
        aria-hidden="true"
      />
      <span id={hintId} className="ov-visually-hidden">
        {props.labels.gestureHint}
      </span>
      {(['selected', 'available', 'degraded', 'maintenance', 'unavailable'] as const).map((state) => (
        <span key={state} id={`${hintId}-${state}`} className="ov-visually-hidden">
          {props.labels[state]}
        </span>
      ))}
      {mode === 'live' ? (
        <div className="ov-globe__controls">
          <div
            role="slider"
            tabIndex={0}
            className="ov-visually-hidden"
            data-testid="globe-rotation"
            aria-label={props.labels.interactive}
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={50}
            aria-valuetext={selected?.name ?? ''}
            aria-describedby={hintId}
            onKeyDown={onKeyDown}
          />
          {markers.map((marker) => (
            <button
              key={marker.id}
              type="button"
              className="ov-visually-hidden"
              aria-label={marker.name}
              aria-describedby={stateId(marker)}
              aria-pressed={marker.selected}
              disabled={!canChoose(marker)}
              onClick={() => choose(marker)}
            />
          ))}
        </div>
      ) : (
        <div role="group" className="ov-globe__static" aria-label={props.labels.staticFallback}>
          {staticButtons.map(({ marker, p }) => (
            <button
              key={marker.id}
              type="button"
              className="ov-globe__pin"
              data-availability={marker.availability}
              data-selected={marker.selected ? 'true' : undefined}
              style={{ left: p.x - 22, top: p.y - 22 }}
              aria-label={marker.name}
              aria-describedby={stateId(marker)}
              aria-pressed={marker.selected}
              disabled={!canChoose(marker)}
              onClick={() => choose(marker)}
            >
              <span className="ov-globe__dot" aria-hidden="true" />
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
