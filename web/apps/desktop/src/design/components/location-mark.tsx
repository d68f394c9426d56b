import { Flag, hasFlag } from './flags';
import { SelfHostedEmblem } from './identity';

// Apart from the other marks, so that the flags' drawings load with the views that show a location, not with the shell.

export interface LocationMarkProps {
  /** ISO 3166 region code of a catalog location. */
  readonly countryCode?: string | null;
  readonly selfHosted?: boolean;
  readonly size?: number;
}

/** A drawn flag, the own-server emblem, or the region's code as text where no flag is drawn. */
export function LocationMark({ countryCode, selfHosted, size = 24 }: LocationMarkProps) {
  if (selfHosted)
    return (
      <span className="ov-location-mark" data-kind="self-hosted">
        <SelfHostedEmblem size={size} />
      </span>
    );
  const code = (countryCode ?? '').toUpperCase();
  if (/^[A-Z]{2}$/.test(code) && hasFlag(code)) {
    return (
      <span className="ov-location-mark" data-kind="flag" data-country={code} aria-hidden="true">
        <Flag code={code} size={size} />
      </span>
    );
  }
  return (
    <span className="ov-location-mark" data-kind="text" style={{ minWidth: size, height: size }}>
      {code || '?'}
    </span>
  );
}
