import { useEffect, useRef, type KeyboardEvent, type PointerEvent, type RefObject } from 'react';
import type { GlobeScene } from './scene';

const ARROWS = { ArrowLeft: 'left', ArrowRight: 'right', ArrowUp: 'up', ArrowDown: 'down' } as const;

// A mouse counts with its main button only; pens and fingers always.
const counts = (event: PointerEvent) => event.pointerType !== 'mouse' || event.button === 0;

/**
 * The pointer handlers of the live canvas and the key handler of the rotation control, fed to the scene; a
 * window that loses the focus ends every gesture and gives back the pointers the canvas held.
 */
export function useGestures(scene: GlobeScene, canvas: RefObject<HTMLCanvasElement | null>, wake: () => void) {
  const captured = useRef(new Set<number>());

  useEffect(() => {
    const blur = () => {
      scene.cancelGestures();
      const element = canvas.current;
      if (element) for (const id of captured.current) if (element.hasPointerCapture(id)) element.releasePointerCapture(id);
      captured.current.clear();
    };
    window.addEventListener('blur', blur);
    return () => window.removeEventListener('blur', blur);
  }, [scene, canvas]);

  const pointer = {
    onPointerDown: (event: PointerEvent<HTMLCanvasElement>) => {
      if (!counts(event) || !scene.gesturesEnabled) return;
      event.currentTarget.setPointerCapture?.(event.pointerId);
      captured.current.add(event.pointerId);
      scene.pointerDown(event.pointerId, event.nativeEvent.offsetX, event.nativeEvent.offsetY, event.timeStamp / 1000);
      wake();
    },
    onPointerMove: (event: PointerEvent<HTMLCanvasElement>) => {
      scene.pointerMove(event.pointerId, event.nativeEvent.offsetX, event.nativeEvent.offsetY, event.timeStamp / 1000);
      wake();
    },
    onPointerUp: (event: PointerEvent<HTMLCanvasElement>) => {
      captured.current.delete(event.pointerId);
      scene.pointerUp(event.pointerId, event.nativeEvent.offsetX, event.nativeEvent.offsetY, event.timeStamp / 1000);
      wake();
    },
    onPointerCancel: (event: PointerEvent<HTMLCanvasElement>) => {
      captured.current.delete(event.pointerId);
      scene.pointerCancel(event.pointerId);
      wake();
    },
  };

  const onKeyDown = (event: KeyboardEvent) => {
    const direction = ARROWS[event.key as keyof typeof ARROWS];
    if (!direction) return;
    event.preventDefault();
    scene.key(direction, performance.now() / 1000);
    wake();
  };

  return { pointer, onKeyDown };
}
