import type { KeyboardEvent } from 'react';
import type { GlobeLabels } from './GlobeView';
import { canChoose, type Marker } from './markers';
import type { StaticPin } from './use-static-picture';

// The globe's controls for keyboards and screen readers (and, on the flat picture, for pointers too): one
// button per marker, described by its state.

const STATES = ['selected', 'available', 'degraded', 'maintenance', 'unavailable'] as const;

/** The id of the text that describes a marker's state, among those `MarkerStateTexts` gives under `hintId`. */
const stateId = (hintId: string, marker: Marker) => `${hintId}-${marker.selected ? 'selected' : marker.availability}`;

/** The hidden texts the controls point to: the gesture hint under `hintId`, and one per marker state. */
export function MarkerStateTexts({ hintId, labels }: { readonly hintId: string; readonly labels: GlobeLabels }) {
  return (
    <>
      <span id={hintId} className="ov-visually-hidden">
        {labels.gestureHint}
      </span>
      {STATES.map((state) => (
        <span key={state} id={`${hintId}-${state}`} className="ov-visually-hidden">
          {labels[state]}
        </span>
      ))}
    </>
  );
}

interface ControlsProps {
  readonly hintId: string;
  readonly labels: GlobeLabels;
  readonly markers: readonly Marker[];
  readonly onSelect: (id: string) => void;
}

function choose(marker: Marker, onSelect: (id: string) => void) {
  if (canChoose(marker)) onSelect(marker.id);
}

/** Over the live scene: the rotation control for the arrow keys, and the markers as unseen buttons. */
export function LiveControls({
  hintId,
  labels,
  markers,
  onSelect,
  onKeyDown,
}: ControlsProps & { readonly onKeyDown: (event: KeyboardEvent) => void }) {
  const selected = markers.find((marker) => marker.selected);
  return (
    <div className="ov-globe__controls">
      <div
        role="slider"
        tabIndex={0}
        className="ov-visually-hidden"
        data-testid="globe-rotation"
        aria-label={labels.interactive}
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
          aria-describedby={stateId(hintId, marker)}
          aria-pressed={marker.selected}
          disabled={!canChoose(marker)}
          onClick={() => choose(marker, onSelect)}
        />
      ))}
    </div>
  );
}

/** Over the flat picture: a pin button where each marker of the visible side lies. */
export function StaticPins({ hintId, labels, pins, onSelect }: Omit<ControlsProps, 'markers'> & { readonly pins: readonly StaticPin[] }) {
  return (
    <div role="group" className="ov-globe__static" aria-label={labels.staticFallback}>
      {pins.map(({ marker, p }) => (
        <button
          key={marker.id}
          type="button"
          className="ov-globe__pin"
          data-availability={marker.availability}
          data-selected={marker.selected ? 'true' : undefined}
          style={{ left: p.x - 22, top: p.y - 22 }}
          aria-label={marker.name}
          aria-describedby={stateId(hintId, marker)}
          aria-pressed={marker.selected}
          disabled={!canChoose(marker)}
          onClick={() => choose(marker, onSelect)}
        >
          <span className="ov-globe__dot" aria-hidden="true" />
        </button>
      ))}
    </div>
  );
}
