import type { AppState } from './state';
import type { ShellPatch } from './shell/patch';
import type { CarriedAction } from './actions';
import { NO_EFFECTS, type Action, type Effect } from './types';

/** A step of the root reducer that sees, and may change, the whole state. */
export type StateStep = (state: AppState, action: CarriedAction) => { state: AppState; effects: readonly Effect[] };

/** What own servers' reducer still reads of the state besides its own slice; every other slice reads none. */
export interface SliceContext {
  readonly locale: string;
  readonly activeTab: string;
  readonly settingsRoute: string;
  readonly isAuthenticated: boolean;
  readonly link: string;
  readonly windowVisible: boolean;
}

export interface SliceResult<S> {
  readonly slice: S;
  readonly effects: readonly Effect[];
  readonly shell?: ShellPatch;
}

/** A step of one slice: it sees its own slice and what the action carries, nothing else. */
export type SliceStep<S> = (slice: S, action: CarriedAction) => SliceResult<S>;

/** A step of one slice that also reads a few facts of the others. */
export type ContextSliceStep<S> = (slice: S, action: Action, context: SliceContext) => SliceResult<S>;

// Slices whose reducers are not written yet keep their place in the order with these.
export const unchangedState: StateStep = (state) => ({ state, effects: NO_EFFECTS });

export function unchangedSlice<S>(slice: S): SliceResult<S> {
  return { slice, effects: NO_EFFECTS };
}
