import type { HostAdapter } from '../src/host/adapter';

type Answers = { [K in keyof HostAdapter]?: HostAdapter[K] };

/**
 * A host adapter that records, in one log, every call and every listener registration and removal; answers
 * as `answers` says, and otherwise with a harmless default.
 */
export function recordingHost(label: string, answers: Answers = {}) {
  const log: string[] = [];
  const handlers = new Map<string, (payload: unknown) => void>();

  const listen = (name: string) => async (handler: (payload: never) => void) => {
    log.push(`listen ${name}`);
    handlers.set(name, handler as (payload: unknown) => void);
    return () => log.push(`unlisten ${name}`);
  };

  const defaults: Partial<HostAdapter> = {
    windowLabel: () => label,
    appVersion: async () => '1.0.106',
    settingsGet: async () => ({}),
    settingsSet: async (patch) => patch,
    powerStatus: async () => ({ pluggedIn: true, batteryPercent: null, saverOn: false }),
    serviceLink: async () => 'ready',
    deepLinkTake: async () => null,
    onSystemProxyError: listen('system-proxy-error'),
    onServiceLink: listen('service-link'),
    onQuitRequested: listen('quit-requested'),
    onSupportWindowClosed: listen('support-window-closed'),
    onTrayCommand: listen('tray-command'),
    subscribeEvents: listen('engine-events'),
  };

  const host = new Proxy({} as HostAdapter, {
    get(_target, name: string) {
      const answer = (answers as Record<string, unknown>)[name] ?? (defaults as Record<string, unknown>)[name];
      return (...args: unknown[]) => {
        if (name !== 'windowLabel' && !name.startsWith('on') && name !== 'subscribeEvents') {
          log.push(args.length ? `${name} ${JSON.stringify(args)}` : name);
        }
        if (typeof answer !== 'function') return Promise.reject(new Error(`${name} is not answered`));
        return answer(...args);
      };
    },
  });

  return {
    host,
    log,
    fire(name: string, payload: unknown) {
      handlers.get(name)?.(payload);
    },
  };
}
