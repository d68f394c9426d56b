import { useEffect, useRef, useState } from 'react';
import { useReducedMotion } from '../appearance';
import { BrandMark } from './identity';
import { DeepSpace } from './surfaces';

export const LAUNCH_REVEAL_SEEN_KEY = 'ortavo.launch.reveal.seen.v2';
export const LAUNCH_REVEAL_MS = 5600;
export const LAUNCH_REVEAL_FADE_MS = 500;

export type LaunchRevealPolicy = 'oncePerInstall' | 'everyTime';

export interface LaunchRevealProps {
  readonly policy?: LaunchRevealPolicy;
  /** Each new value starts the reveal again (subject to the policy). */
  readonly trigger?: unknown;
  readonly onDone?: () => void;
  readonly storage?: Pick<Storage, 'getItem' | 'setItem'> | null;
  readonly productName?: string;
  readonly tagline?: string;
}

/** Whether the once-per-install reveal has been seen on this installation. */
export function launchRevealSeen(storage: LaunchRevealProps['storage'] = globalThis.localStorage ?? null): boolean {
  return seen(storage);
}

function seen(storage: LaunchRevealProps['storage']): boolean {
  try {
    return storage?.getItem(LAUNCH_REVEAL_SEEN_KEY) === '1';
  } catch {
    return false;
  }
}

function markSeen(storage: LaunchRevealProps['storage']): void {
  try {
    storage?.setItem(LAUNCH_REVEAL_SEEN_KEY, '1');
  } catch {
    // Storage full or denied: the reveal will just show again next time.
  }
}

/** The brand as the launch reveals it: the mark, the product's name and, when given, its tagline. */
export function BrandReveal({ productName = 'Ortavo', tagline }: { readonly productName?: string; readonly tagline?: string }) {
  return (
    <div className="ov-brand-reveal">
      <BrandMark size={72} />
      <span className="ov-brand-reveal__name ov-text-large-title">{productName}</span>
      {tagline && <span className="ov-brand-reveal__tagline">{tagline}</span>}
    </div>
  );
}

/** The launch animation over deep space; any key or press ends it early. */
export function LaunchReveal({
  policy = 'oncePerInstall',
  trigger,
  onDone,
  storage = globalThis.localStorage ?? null,
  productName = 'Ortavo',
  tagline,
}: LaunchRevealProps) {
  const reduced = useReducedMotion();
  const [phase, setPhase] = useState<'hidden' | 'showing' | 'fading'>(() =>
    policy === 'oncePerInstall' && seen(storage) ? 'hidden' : 'showing',
  );
  const first = useRef(true);
  const latestDone = useRef(onDone);
  latestDone.current = onDone;

  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    if (policy === 'everyTime' || !seen(storage)) setPhase('showing');
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [trigger]);

  useEffect(() => {
    if (phase === 'showing') {
      const finish = () => setPhase('fading');
      const timer = setTimeout(finish, LAUNCH_REVEAL_MS);
      document.addEventListener('keydown', finish);
      document.addEventListener('pointerdown', finish);
      return () => {
        clearTimeout(timer);
        document.removeEventListener('keydown', finish);
        document.removeEventListener('pointerdown', finish);
      };
    }
    if (phase === 'fading') {
      markSeen(storage);
      const timer = setTimeout(
        () => {
          setPhase('hidden');
          latestDone.current?.();
        },
        reduced ? 0 : LAUNCH_REVEAL_FADE_MS,
      );
      return () => clearTimeout(timer);
    }
    return undefined;
  }, [phase, reduced, storage]);

  if (phase === 'hidden') return null;
  return (
    <div
      className="ov-launch-reveal"
      data-phase={phase}
      data-testid="launch-reveal"
      style={{ transitionDuration: `${reduced ? 0 : LAUNCH_REVEAL_FADE_MS}ms` }}
    >
      <DeepSpace>
        <BrandReveal productName={productName} tagline={tagline} />
      </DeepSpace>
    </div>
  );
}
