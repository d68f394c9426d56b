import { useEffect, useLayoutEffect, useRef, type RefObject } from 'react';
import { unitVector, type Vec3 } from './coordinates';
import type { FramePace, PaceLevel, QualityTier } from './quality';
import type { GlobeRenderer } from './renderer';
import { FrameScheduler } from './scheduler';
import type { GlobeScene } from './scene';
import { subSolarPoint } from './sun';

/** What a frame reads of the view's last render. */
export interface LoopInputs {
  readonly tier: QualityTier;
  readonly size: { readonly width: number; readonly height: number };
  readonly reducedMotion: boolean;
  readonly liveElements: boolean;
  readonly ambientMotion: boolean;
}

export interface FrameLoop {
  /** Where the loop is kept while it runs, so that anything may wake it. */
  readonly scheduler: RefObject<FrameScheduler | null>;
  readonly scene: GlobeScene;
  readonly renderer: GlobeRenderer | null;
  readonly paused: boolean;
  readonly pace: FramePace;
  readonly onPaceLevel: (level: PaceLevel) => void;
  readonly inputs: LoopInputs;
}

/**
 * The frame loop: it runs only while the globe is shown and drawing live, steps the scene and draws it, and
 * reports when the renderer's pace changes level. The sun is placed anew each minute.
 */
export function useFrameLoop({ scheduler, scene, renderer, paused, pace, onPaceLevel, inputs }: FrameLoop): void {
  const latest = useRef(inputs);
  useLayoutEffect(() => {
    latest.current = inputs;
  });

  const sun = useRef<Vec3 | null>(null);
  useEffect(() => {
    const update = () => {
      sun.current = unitVector(subSolarPoint(new Date()));
      scheduler.current?.wake();
    };
    update();
    const timer = window.setInterval(update, 60_000);
    return () => window.clearInterval(timer);
  }, [scheduler]);

  useEffect(() => {
    if (paused || !renderer) return;
    const loop = new FrameScheduler((nowMs) => {
      const { tier, size, reducedMotion, liveElements, ambientMotion } = latest.current;
      const now = nowMs / 1000;
      scene.setViewport(size.width, size.height);
      const rate = scene.step(now);
      renderer.setMarkers(scene.visible);
      // A renderer that the pace rule found slow draws half as many pixels each way.
      renderer.resize(size.width, size.height, window.devicePixelRatio || 1, pace.level >= 1 ? 0.5 : 1);
      renderer.draw({
        orientation: scene.camera.orientation,
        zoom: scene.camera.zoom,
        tier,
        reducedMotion,
        time: now,
        animate: tier === 'balanced' && !reducedMotion,
        liveElements,
        ambientMotion,
        sun: sun.current,
        route: scene.routeState,
      });
      if (pace.frame(nowMs, rate)) onPaceLevel(pace.level);
      return rate;
    });
    scheduler.current = loop;
    loop.wake();
    return () => {
      loop.stop();
      pace.idle();
      if (scheduler.current === loop) scheduler.current = null;
    };
  }, [paused, renderer, scene, pace, scheduler, onPaceLevel]);
}
