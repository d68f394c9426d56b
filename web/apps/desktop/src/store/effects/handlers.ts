import type { Dispatch, Effect, EffectHandler } from '../types';
import type { EffectContext } from './context';

/** Carries out one kind of effect, given that effect's own members; reports back only by dispatching. */
export type EffectRun<K extends Effect['kind'] = Effect['kind']> = (
  effect: Extract<Effect, { kind: K }>,
  dispatch: Dispatch,
  signal: AbortSignal,
  context: EffectContext,
) => Promise<void> | void;

/** The runs a domain knows, by kind. */
export type EffectRuns = { readonly [K in Effect['kind']]?: EffectRun<K> };

/** The runs of a domain's effect union: one for every kind of it. */
export type RunsOf<E extends Effect> = { readonly [K in E['kind']]: EffectRun<K> };

export const typedRuns = <E extends Effect>(runs: RunsOf<E>): EffectRuns => runs;

/** The run for a kind; given the whole union of kinds it takes any effect, which is what a handler holds. */
export const runFor = <K extends Effect['kind']>(runs: EffectRuns, kind: K): EffectRun<K> | undefined =>
  Object.hasOwn(runs, kind) ? runs[kind] : undefined;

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
export function domainHandler(
  name: string,
  accepts: (kind: string) => boolean,
  runs: EffectRuns,
  context: EffectContext,
  later?: () => Promise<EffectRuns>,
): EffectHandler {
  const unknown = (kind: string) => new Error(`${name}: необработанный эффект ${kind}`);
  // Runs that load with the domain's first effect: until they have, and until every effect that came meanwhile has
  // started, later effects queue behind them, so the domain's effects still start in the order they came.
  let loaded: EffectRuns | null = null;
  let queue: Promise<unknown> | null = null;
  let queued = 0;
  return {
    canHandle: (effect) => accepts(effect.kind),
    handle(effect, dispatch, signal) {
      const run = runFor(runs, effect.kind);
      // A run at hand starts at once, unless effects of its domain are waiting for the later runs: it waits behind them.
      if (run && queued === 0) return run(effect, dispatch, signal, context);
      if (!later) throw unknown(effect.kind);
      const start = (all: EffectRuns) => {
        const lazyRun = run ?? runFor(all, effect.kind);
        if (!lazyRun) throw unknown(effect.kind);
        return lazyRun(effect, dispatch, signal, context);
      };
      if (loaded && queued === 0) return start(loaded);
      queue ??= later().then((all) => (loaded = all));
      queued += 1;
      const started = queue.then(() => {
        queued -= 1;
        return start(loaded!);
      });
      queue = started.catch(() => undefined);
      return started;
    },
  };
}

const prefix = (start: string) => (kind: string) => kind.startsWith(start);

const ACCOUNT_KINDS: ReadonlySet<string> = new Set<Effect['kind']>([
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

/** The shell handler: it dispatches the action the effect carries ("shell.perform" is the shell's one kind). */
const shellHandler: EffectHandler = {
  canHandle: (effect) => effect.kind.startsWith('shell.'),
  handle(effect, dispatch) {
    if (effect.kind === 'shell.perform') dispatch(effect.action);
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
  window?: EffectRuns;
}

/** The fourteen handlers in the order in which they are asked; the first that accepts an effect runs it. */
export function createHandlers(
  context: EffectContext,
  runs: DomainRuns = {},
  later: { readonly [D in keyof DomainRuns]?: () => Promise<EffectRuns> } = {},
): EffectHandler[] {
  const domain = (name: keyof DomainRuns, accepts: (kind: string) => boolean) =>
    domainHandler(name, accepts, runs[name] ?? {}, context, later[name]);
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
    domain('window', prefix('window.')),
  ];
}
