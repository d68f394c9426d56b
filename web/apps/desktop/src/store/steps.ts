import type { ShellPatch } from './shell/patch';
import type { CarriedAction } from './actions';
import type { Action, Effect } from './types';

/** What own servers' reducer still reads of the state besides its own slice; every other slice reads none. */
export interface SliceContext {
  readonly locale: string;
  readonly activeTab: string;
  readonly settingsRoute: string;
  readonly isAuthenticated: boolean;
  readonly link: string;
  readonly windowVisible: boolean;
}

/** What a slice's step gives back: its slice, the effects it asks for, and what it asks of the shell. */
export interface SliceResult<S> {
  readonly slice: S;
  readonly effects: readonly Effect[];
  readonly shell?: ShellPatch;
}

/** A step of one slice: it sees its own slice and what the action carries, nothing else. */
export type SliceStep<S> = (slice: S, action: CarriedAction) => SliceResult<S>;

/** A step of one slice that also reads a few facts of the others. */
export type ContextSliceStep<S> = (slice: S, action: Action, context: SliceContext) => SliceResult<S>;
