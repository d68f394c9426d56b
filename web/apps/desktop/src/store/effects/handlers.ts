import type { AppDispatch } from '../actions';
import type { Action, Dispatch, Effect, EffectHandler } from '../types';
import type { EffectContext } from './context';

/** Carries out one kind of effect; reports back only by dispatching. */
export type EffectRun = (effect: Effect, dispatch: Dispatch, signal: AbortSignal, context: EffectContext) => Promise<void> | void;

export type EffectRuns = Readonly<Record<string, EffectRun>>;

/** The runs of a domain's effect union: one per kind, each given its own effect's members and a typed dispatch. */
export type RunsOf<E extends { readonly kind: string }> = {
  readonly [K in E['kind']]: (
    effect: Extract<E, { kind: K }>,
    dispatch: AppDispatch,
    signal: AbortSignal,
    context: EffectContext,
  ) => Promise<void> | void;
};

export const typedRuns = <E extends { readonly kind: string }>(runs: RunsOf<E>): EffectRuns => runs as unknown as EffectRuns;

/** Joins the runs of several modules per domain; later ones win for the same kind. */
export function mergeRuns(...all: readonly DomainRuns[]): DomainRuns {
  const merged: Record<string, EffectRuns> = {};
  for (const runs of all) {
    for (const [domain, domainRuns] of Object.entries(runs)) {
      if (domainRuns) merged[domain] = { ...merged[domain], ...domainRuns };
    }
  }
  return merged as DomainRuns;
}

/**
 * A handler for one domain: it accepts the kinds `accepts` admits and runs those it knows. An accepted kind it
 * does not know is a programming error and fails the effect with a text naming the handler.
 */
export function domainHandler(name: string, accepts: (kind: string) => boolean, runs: EffectRuns, context: EffectContext): EffectHandler {
  return {
    canHandle: (effect) => accepts(effect.kind),
    handle(effect, dispatch, signal) {
      const run = Object.hasOwn(runs, effect.kind) ? runs[effect.kind] : undefined;
      if (!run) throw new Error(`${name}: необработанный эффект ${effect.kind}`);
      return run(effect, dispatch, signal, context);
    },
  };
}

const prefix = (start: string) => (kind: string) => kind.startsWith(start);

const ACCOUNT_KINDS: ReadonlySet<string> = new Set([
  'signInCodes.list',
  'signInCodes.issue',
  'signInCodes.reveal',
  'signInCodes.revoke',
  'signInCodes.copy',
  'notifications.load',
  'notifications.refresh',
  'notifications.markRead',
  'notifications.notify',
  'authFlow.resendVerification',
  'authFlow.resetPassword',
  'accountDelete.delete',
]);

/** The shell handler: whatever the kind, it dispatches the action the effect carries. */
const shellHandler: EffectHandler = {
  canHandle: (effect) => effect.kind.startsWith('shell.'),
  handle(effect, dispatch) {
    dispatch(effect.action as Action);
  },
};

/** The runs each domain knows; a domain's own module adds its runs here. */
export interface DomainRuns {
  persist?: EffectRuns;
  ipc?: EffectRuns;
  api?: EffectRuns;
  logs?: EffectRuns;
  auth?: EffectRuns;
  account?: EffectRuns;
  journal?: EffectRuns;
  splitTunnel?: EffectRuns;
  ownServer?: EffectRuns;
  proxy?: EffectRuns;
  support?: EffectRuns;
  tray?: EffectRuns;
}

/** The thirteen handlers in the order in which they are asked; the first that accepts an effect runs it. */
export function createHandlers(context: EffectContext, runs: DomainRuns = {}): EffectHandler[] {
  const domain = (name: keyof DomainRuns, accepts: (kind: string) => boolean) => domainHandler(name, accepts, runs[name] ?? {}, context);
  return [
    domain('persist', (kind) => kind.startsWith('persist.') || kind === 'authFlow.saveGuestChoice'),
    domain('ipc', prefix('ipc.')),
    domain('api', prefix('api.')),
    domain('logs', prefix('logs.')),
    domain('auth', prefix('auth.')),
    domain('account', (kind) => ACCOUNT_KINDS.has(kind)),
    domain('journal', prefix('journal.')),
    shellHandler,
    domain('splitTunnel', prefix('splitTunnel.')),
    domain('ownServer', prefix('ownServer.')),
    domain('proxy', prefix('proxy.')),
    domain('support', prefix('support.')),
    domain('tray', prefix('tray.')),
  ];
}
