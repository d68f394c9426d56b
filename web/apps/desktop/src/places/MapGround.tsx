import type { CSSProperties, ReactElement } from 'react';
import { mapPlacement, pulseDelay } from './map-fragment';
import { locationPosition, type PlacedLocation, type PlacePosition } from './places';
import worldMap from './world-map.svg?url';
import './map-ground.css';

export interface MapGroundProps {
  readonly id: string;
  readonly position: PlacePosition;
  readonly countryCode: string | null;
}

/** The world map behind a card, the place pinned at 62 % across and 54 % down. Decoration only. */
export function MapGround({ id, position, countryCode }: MapGroundProps) {
  const { size, shiftX, shiftY } = mapPlacement(position, countryCode);
  const mask = `url("${worldMap}")`;
  const land: CSSProperties = {
    maskImage: mask,
    WebkitMaskImage: mask,
    maskSize: `${size}px ${size}px`,
    WebkitMaskSize: `${size}px ${size}px`,
    maskPosition: `calc(62% + ${shiftX.toFixed(1)}px) calc(54% + ${shiftY.toFixed(1)}px)`,
    WebkitMaskPosition: `calc(62% + ${shiftX.toFixed(1)}px) calc(54% + ${shiftY.toFixed(1)}px)`,
  };
  return (
    <span className="ov-map-ground" aria-hidden="true" data-precise={position.precise ? 'true' : undefined}>
      <span className="ov-map-ground__land" style={land} />
      <span className="ov-map-ground__pin" style={{ animationDelay: `${pulseDelay(id).toFixed(3)}s` }} />
    </span>
  );
}

/** The map behind a location's card, or nothing where the place is on no map. */
export function placeGround(location: PlacedLocation & { readonly id: string }): ReactElement | null {
  const position = locationPosition(location);
  return position ? <MapGround id={location.id} position={position} countryCode={location.countryCode} /> : null;
}
