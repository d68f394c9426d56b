import { describe, expect, it, vi } from 'vitest';
import { frameAbove, newCamera, project, rotate } from './camera';
import { unitVector } from './coordinates';
import { markerPriority, markersOf, pickMarker, visibleMarkers, type MarkerSource } from './markers';
import { parseColour, buildPalette } from './palette';
import { chooseTier, FramePace, gpuClassFrom, gpuClassOf, type QualityTier } from './quality';
import { globeRadiusPx, landPointCount, landPointSize } from './renderer';
import { FrameScheduler, type Clock } from './scheduler';
import { GlobeScene, liveRate, routeFocus } from './scene';
import { subSolarPoint } from './sun';
import { timeZoneRows, userPosition } from './user-position';

const W = 400;
const H = 400;

function source(id: string, latitude: number, longitude: number, availability = 'available', recommended = false): MarkerSource {
  return { id, name: id.toUpperCase(), latitude, longitude, availability, recommended };
}

/** A longitude offset that puts a marker `pixels` to the right of one at (0, 0) with the camera at rest. */
function lonForPixels(pixels: number): number {
  const camera = newCamera(true);
  const at = (lon: number) => project(camera, unitVector({ latitude: 0, longitude: lon }), W, H)!.x - W / 2;
  let low = 0;
  let high = 20;
  for (let i = 0; i < 60; i++) {
    const mid = (low + high) / 2;
    if (at(mid) < pixels) low = mid;
    else high = mid;
  }
  return low;
}

function sceneWith(sources: MarkerSource[], selectedId: string | null = null, onSelect = vi.fn()) {
  const scene = new GlobeScene(onSelect);
  scene.gesturesEnabled = true;
  scene.setViewport(W, H);
  scene.setMarkers(sources, selectedId, 0);
  scene.motion.flight = null;
  scene.camera.orientation = [0, 0, 0, 1];
  scene.refreshVisible();
  return { scene, onSelect };
}

function tap(scene: GlobeScene, x: number, y: number, at: number) {
  scene.pointerDown(1, x, y, at);
  scene.pointerUp(1, x, y, at + 0.05);
}

describe('the quality tier', () => {
  it.each<[string, string | null, boolean, boolean, QualityTier]>([
    ['no renderer yet', null, false, false, 'balanced'],
    ['an empty renderer string', '', false, false, 'balanced'],
    ['a hardware GPU', 'ANGLE (NVIDIA GeForce RTX 3060)', false, false, 'balanced'],
    ['llvmpipe', 'llvmpipe (LLVM 15.0.6, 256 bits)', false, false, 'staticImage'],
    ['SwiftShader', 'Google SwiftShader', false, false, 'staticImage'],
    ['a software rasterizer', 'Software Rasterizer', false, false, 'staticImage'],
    ['Microsoft Basic Render', 'Microsoft Basic Render Driver', false, false, 'staticImage'],
    ['a hidden document', 'Mesa Intel(R) UHD', true, false, 'suspended'],
    ['a software GPU in a hidden document', 'softpipe', true, true, 'staticImage'],
    ['battery or power saving', 'Mesa Intel(R) UHD', false, true, 'reduced'],
  ])('%s', (_, renderer, hidden, powerConstrained, tier) => {
    const gpu = renderer === null ? null : gpuClassOf(renderer);
    expect(chooseTier({ gpu, hidden, powerConstrained })).toBe(tier);
  });

  it.each<[string, string | null, string | null, 'hardware' | 'software' | null]>([
    ['the host names llvmpipe behind a masked context', 'llvmpipe (LLVM 15.0.6, 256 bits)', 'Apple GPU', 'software'],
    ['the host names a hardware GPU', 'Mesa Intel(R) UHD Graphics 620', 'Apple GPU', 'hardware'],
    ['the host cannot tell: the context decides', null, 'llvmpipe', 'software'],
    ['neither has a name yet', null, null, null],
  ])('whose name counts: %s', (_, host, context, gpu) => {
    expect(gpuClassFrom(host, context)).toBe(gpu);
  });

  it.each<[string, number[], number, QualityTier]>([
    ['60 fps held', Array(13).fill(16.7), 60, 'balanced'],
    ['a few slow frames among fast ones', [...Array(8).fill(16.7), 80, 90, 100, 120, 16.7], 60, 'balanced'],
    ['every frame at 30 fps where 60 were wanted', Array(13).fill(33), 60, 'reduced'],
    ['12 fps of city lights, as wanted', Array(13).fill(83), 12, 'balanced'],
    ['too few frames to judge', Array(11).fill(200), 60, 'balanced'],
    ['4 fps for 25 frames', Array(25).fill(250), 60, 'staticImage'],
  ])('measured frame times: %s', (_, intervals, rate, tier) => {
    const pace = new FramePace();
    let at = 0;
    pace.frame(at, rate);
    for (const interval of intervals) pace.frame((at += interval), rate);
    expect(chooseTier({ gpu: 'hardware', hidden: false, powerConstrained: false, pace: pace.level })).toBe(tier);
  });

  it('judges no interval across a sleep or a pause', () => {
    const pace = new FramePace();
    for (let i = 0; i < 20; i++) {
      pace.frame(i * 1000, 60);
      pace.frame(i * 1000 + 16, 0);
    }
    pace.idle();
    pace.frame(50_000, 60);
    expect(pace.level).toBe(0);
  });

  it('asks for frames only where live elements may animate', () => {
    expect(liveRate('balanced', false, true, true)).toBe(30);
    expect(liveRate('balanced', false, false, true)).toBe(12);
    expect(liveRate('balanced', true, true, true)).toBe(0);
    expect(liveRate('reduced', false, true, true)).toBe(0);
  });

  it('sizes the land cloud by the globe on screen: 400 pixels across draw 21,502 or 12,901 points', () => {
    const radius = globeRadiusPx(1, 400);
    expect(radius).toBeCloseTo(176.8, 1);
    expect(landPointCount(115_000, radius, 'balanced')).toBe(21_502);
    expect(landPointCount(115_000, radius, 'reduced')).toBe(12_901);
    expect(landPointSize(radius, 21_502)).toBeCloseTo(1.29, 2);
    expect(landPointCount(115_000, 10, 'reduced')).toBe(8000);
    expect(landPointCount(5000, 0.5, 'balanced')).toBe(5000);
  });
});

describe('the markers', () => {
  it('rank by availability and the recommended flag', () => {
    const [a, d, m, u, r] = markersOf(
      [
        source('a', 0, 0),
        source('d', 0, 0, 'degraded'),
        source('m', 0, 0, 'maintenance'),
        source('u', 0, 0, 'closed'),
        source('r', 0, 0, 'available', true),
      ],
      null,
    );
    expect([a, d, m, u, r].map((marker) => markerPriority(marker!))).toEqual([30, 20, 10, 0, 31]);
    expect(u!.availability).toBe('unavailable');
  });

  it('keep only the higher priority of two markers 21 pixels apart, and a tap hits that one', () => {
    const lon = lonForPixels(21);
    const { scene, onSelect } = sceneWith([source('low', 0, 0, 'degraded'), source('high', 0, lon)]);
    expect(scene.visible.map((marker) => marker.id)).toEqual(['high']);
    tap(scene, W / 2, H / 2, 10);
    expect(onSelect).toHaveBeenCalledWith('high');
  });

  it('keep both at 22 pixels, and drop markers behind the horizon', () => {
    const lon = lonForPixels(22.5);
    const camera = newCamera(true);
    const visible = visibleMarkers(markersOf([source('a', 0, 0), source('b', 0, lon), source('back', 0, 180)], null), camera, W, H);
    expect(visible.map((marker) => marker.id).sort()).toEqual(['a', 'b']);
  });

  it('put the selected marker first and let it be hit from farther away', () => {
    const lon = lonForPixels(30);
    const visible = visibleMarkers(markersOf([source('a', 0, 0, 'available', true), source('s', 0, lon)], 's'), newCamera(true), W, H);
    expect(visible[0]!.id).toBe('s');
    expect(pickMarker(visible, W / 2 + 30 + 30, H / 2)?.id).toBe('s');
    expect(pickMarker(visible, W / 2 + 26, H / 2)?.id).toBe('s');
  });

  it.each(['maintenance', 'unavailable', 'retired'])('never choose a %s marker by a tap', (availability) => {
    const { scene, onSelect } = sceneWith([source('x', 0, 0, availability)]);
    expect(scene.visible.map((marker) => marker.id)).toEqual(['x']);
    tap(scene, W / 2, H / 2, 10);
    scene.choose('x');
    expect(onSelect).not.toHaveBeenCalled();
  });

  it('pick an available marker within reach even when an unavailable one lies nearer', () => {
    const lon = lonForPixels(23);
    const { scene, onSelect } = sceneWith([source('closed', 0, 0, 'unavailable', true), source('open', 0, lon)]);
    tap(scene, W / 2, H / 2, 10);
    expect(onSelect).toHaveBeenCalledWith('open');
  });
});

describe('the motion', () => {
  it('a tap on a spinning globe stops the spin and selects nothing', () => {
    const { scene, onSelect } = sceneWith([source('a', 0, 0)]);
    scene.motion.spin = { x: 1, y: 0 };
    tap(scene, W / 2, H / 2, 10);
    expect(onSelect).not.toHaveBeenCalled();
    expect(scene.motion.spin).toEqual({ x: 0, y: 0 });
  });

  it('a flick leaves a spin that turns the camera and decays, unless motion is reduced', () => {
    for (const reduced of [false, true]) {
      const { scene } = sceneWith([]);
      scene.reducedMotion = reduced;
      scene.pointerDown(1, 100, 200, 0);
      for (let i = 1; i <= 6; i++) scene.pointerMove(1, 100 + 20 * i, 200, i * 0.016);
      scene.pointerUp(1, 220, 200, 0.1);
      if (reduced) {
        expect(scene.motion.spin).toEqual({ x: 0, y: 0 });
        continue;
      }
      expect(scene.motion.spin.x).toBeGreaterThan(1);
      const before = scene.camera.orientation;
      scene.step(1);
      scene.step(1.05);
      expect(scene.camera.orientation).not.toEqual(before);
      expect(scene.motion.spin.x).toBeLessThan(4.5);
    }
  });

  it('turns only after 18 pixels, and a second pointer ends the rotation', () => {
    const { scene } = sceneWith([]);
    scene.pointerDown(1, 100, 100, 0);
    scene.pointerMove(1, 117, 100, 0.05);
    expect(scene.camera.orientation).toEqual([0, 0, 0, 1]);
    scene.pointerMove(1, 140, 100, 0.1);
    const turned = scene.camera.orientation;
    expect(turned).not.toEqual([0, 0, 0, 1]);
    scene.pointerDown(2, 300, 300, 0.12);
    scene.pointerMove(1, 200, 100, 0.14);
    expect(scene.camera.orientation).toEqual(turned);
  });

  it('with reduced motion, choosing a location jumps the camera without a flight', () => {
    const scene = new GlobeScene(vi.fn());
    scene.reducedMotion = true;
    scene.setMarkers([source('paris', 48.85, 2.35)], 'paris', 0);
    expect(scene.motion.flight).toBeNull();
    const at = rotate(scene.camera.orientation, unitVector({ latitude: 48.85, longitude: 2.35 }));
    expect(at[1]).toBeCloseTo(Math.sin((32 * Math.PI) / 180), 9);
    expect(at[2]).toBeCloseTo(Math.cos((32 * Math.PI) / 180), 9);
  });

  it('without reduced motion flies for 0.42 s, then wants no frames 1.5 s after the last interaction', () => {
    const scene = new GlobeScene(vi.fn());
    scene.tier = 'reduced';
    scene.liveElements = true;
    scene.setMarkers([source('tokyo', 35.7, 139.7)], 'tokyo', 0);
    expect(scene.motion.flight).not.toBeNull();
    expect(scene.step(0.2)).toBe(30);
    expect(scene.step(0.43)).toBe(30);
    expect(scene.camera.orientation).toEqual(frameAbove({ latitude: 35.7, longitude: 139.7 }, (32 * Math.PI) / 180));
    expect(scene.step(0.5)).toBe(0);
    scene.tier = 'balanced';
    expect(scene.step(0.6)).toBe(12);
    scene.reducedMotion = true;
    expect(scene.step(0.7)).toBe(0);
  });

  it('a double tap resets the camera', () => {
    const { scene } = sceneWith([]);
    scene.camera.orientation = frameAbove({ latitude: 10, longitude: 10 }, 0);
    tap(scene, 50, 50, 1);
    tap(scene, 55, 52, 1.2);
    expect(scene.camera.orientation).toEqual([0, 0, 0, 1]);
  });
});

describe('the route', () => {
  const berlin = { latitude: 52.5, longitude: 13.4 };
  const paris = { latitude: 48.85, longitude: 2.35 };

  it('starts anew for new ends, keeps its start across phases, and starts again after a disconnect', () => {
    const scene = new GlobeScene(vi.fn());
    scene.setRoute({ origin: berlin, destination: paris, phase: 'connecting' }, 1);
    expect(scene.routeState).toMatchObject({ started: 1, phaseStarted: 1 });
    expect(scene.motion.flight).not.toBeNull();
    scene.motion.flight = null;
    scene.setRoute({ origin: berlin, destination: paris, phase: 'connected' }, 2);
    expect(scene.routeState).toMatchObject({ started: 1, phaseStarted: 2 });
    expect(scene.motion.flight).toBeNull();
    scene.setRoute(null, 3);
    expect(scene.routeState).toBeNull();
    scene.setRoute({ origin: berlin, destination: paris, phase: 'connecting' }, 4);
    expect(scene.routeState).toMatchObject({ started: 4 });
    expect(scene.motion.flight).not.toBeNull();
  });

  it('focuses on the midpoint, or on the destination for antipodal ends', () => {
    const mid = routeFocus({ origin: { latitude: 0, longitude: 0 }, destination: { latitude: 0, longitude: 90 }, phase: 'connected' });
    expect(mid.longitude).toBeCloseTo(45, 9);
    const far = routeFocus({
      origin: { latitude: 10, longitude: 20 },
      destination: { latitude: -10, longitude: -160 },
      phase: 'connected',
    });
    expect(far).toEqual({ latitude: -10, longitude: -160 });
  });
});

describe('the sun and the user position', () => {
  it('puts the sun over the Greenwich meridian near noon and south of the equator in December', () => {
    const sun = subSolarPoint(new Date(Date.UTC(2026, 11, 21, 12, 0)));
    expect(sun.latitude).toBeCloseTo(-23.4, 0);
    expect(Math.abs(sun.longitude)).toBeLessThan(1);
  });

  it('finds a zone directly, by its canonical name or by a newer name in its region, asking about that region alone', () => {
    const rows = 'Europe/Kyiv UA 50.4333 30.5167\nAsia/Kolkata IN 22.5333 88.3667\nAmerica/New_York US 40.7142 -74.0064\n';
    // As an older platform names them: the table's newer names are aliases of its own.
    const names: Record<string, string> = {
      'Europe/Kyiv': 'Europe/Kiev',
      'Asia/Kolkata': 'Asia/Calcutta',
      'US/Eastern': 'America/New_York',
      'Etc/UTC': 'UTC',
    };
    const asked: string[] = [];
    const canonical = (zone: string) => {
      asked.push(zone);
      return names[zone] ?? (zone.startsWith('Mars/') ? null : zone);
    };
    const table = timeZoneRows(rows);
    const cases: [string, { latitude: number; longitude: number } | null, number][] = [
      ['Asia/Kolkata', { latitude: 22.5333, longitude: 88.3667 }, 0],
      ['US/Eastern', { latitude: 40.7142, longitude: -74.0064 }, 1],
      ['Europe/Kiev', { latitude: 50.4333, longitude: 30.5167 }, 2],
      ['Asia/Calcutta', { latitude: 22.5333, longitude: 88.3667 }, 2],
      ['Mars/Olympus', null, 1],
      ['Etc/UTC', null, 1],
      ['', null, 0],
    ];
    for (const [zone, position, asks] of cases) {
      asked.length = 0;
      expect([zone, userPosition(zone, table, canonical)]).toEqual([zone, position]);
      // Only the zone's own region is asked about, never the whole table.
      expect([zone, asked.length]).toEqual([zone, asks]);
    }
    expect(timeZoneRows().size).toBeGreaterThanOrEqual(418);
  });
});

describe('the palette', () => {
  it('takes six or eight hex digits and refuses anything else with its message', () => {
    expect(parseColour('#FF0080', 0.5)).toEqual([1, 0, 128 / 255, 0.5]);
    expect(parseColour('#ff008040', 1)[3]).toBe(1);
    expect(() => parseColour('red', 1)).toThrow('Не цвет вида #RRGGBB[AA]: red');
    expect(buildPalette('dark').markerSelected).toEqual([1, 1, 1, 1]);
    expect(buildPalette('light').cityLight[3]).toBe(0);
  });

  it('glows the protected mint in the dark theme only once protected, and tells the three states apart in both', () => {
    const mint = parseColour('#1effaa', 0);
    const atmosphere = (theme: 'dark' | 'light', glow: 'idle' | 'working' | 'protected') => buildPalette(theme, undefined, glow).atmosphere;
    expect(atmosphere('dark', 'protected').slice(0, 3)).toEqual(mint.slice(0, 3));
    expect(atmosphere('dark', 'idle').slice(0, 3)).not.toEqual(mint.slice(0, 3));
    expect(buildPalette('dark', undefined, 'idle').earthCoastLine.slice(0, 3)).not.toEqual(mint.slice(0, 3));
    expect(buildPalette('dark', undefined, 'working').earthCoastLine.slice(0, 3)).toEqual(mint.slice(0, 3));
    for (const theme of ['dark', 'light'] as const) {
      const seen = new Set((['idle', 'working', 'protected'] as const).map((glow) => atmosphere(theme, glow).join()));
      expect(seen.size).toBe(3);
    }
  });
});

describe('the frame scheduler', () => {
  function fakeClock() {
    let now = 0;
    const frames: (() => void)[] = [];
    const timers: { callback: () => void; at: number }[] = [];
    const clock: Clock = {
      now: () => now,
      requestFrame: (callback) => frames.push(callback),
      cancelFrame: () => {},
      setTimer: (callback, ms) => timers.push({ callback, at: now + ms }),
      clearTimer: () => {},
    };
    return { clock, frames, timers, advance: (ms: number) => (now += ms) };
  }

  it('sleeps at rate 0, asks for the next frame at 60 and waits with a timer at 12', () => {
    const { clock, frames, timers } = fakeClock();
    const rates = [60, 12, 0];
    const scheduler = new FrameScheduler(() => rates.shift() ?? 0, clock);
    scheduler.wake();
    scheduler.wake();
    expect(frames).toHaveLength(1);
    frames.shift()!();
    expect(frames).toHaveLength(1);
    frames.shift()!();
    expect(frames).toHaveLength(0);
    expect(timers[0]!.at).toBeCloseTo(1000 / 12 - 16, 6);
    timers.shift()!.callback();
    frames.shift()!();
    expect(frames).toHaveLength(0);
    expect(timers).toHaveLength(0);
  });
});
