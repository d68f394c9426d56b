import type { ShellPatch } from './shell/patch';
import type { CarriedAction } from './actions';
import type { Effect } from './types';

/** What a slice's step gives back: its slice, the effects it asks for, and what it asks of the shell. */
export interface SliceResult<S> {
  readonly slice: S;
  readonly effects: readonly Effect[];
  readonly shell?: ShellPatch;
}

/** A step of one slice: it sees its own slice and what the action carries, nothing else. */
export type SliceStep<S> = (slice: S, action: CarriedAction) => SliceResult<S>;
