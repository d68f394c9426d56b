import type { InternalsHolder, OrtavoInternals } from '../src/host/internals';

export interface Invocation {
  command: string;
  args: unknown;
  options: unknown;
}

/** A stand-in for the shell's injected object: records every call and answers as told. */
export function fakeInternals(label = 'main') {
  const invocations: Invocation[] = [];
  const listeners = new Map<number, { event: string; handler: (payload: unknown) => void }>();
  const channels: ((message: unknown) => void)[] = [];
  const unlistened: number[] = [];
  let nextId = 1;
  let answer: (command: string, args: unknown) => unknown = () => null;
  let listenFailure: unknown = undefined;

  const internals: OrtavoInternals = {
    metadata: { windowLabel: label },
    async invoke(command, args, options) {
      invocations.push({ command, args, options });
      return answer(command, args);
    },
    channel(onMessage) {
      channels.push(onMessage);
      return { __channel: channels.length - 1 };
    },
    async listen(event, handler) {
      if (listenFailure !== undefined) throw listenFailure;
      const id = nextId++;
      listeners.set(id, { event, handler });
      return id;
    },
    async unlisten(_event, id) {
      unlistened.push(id);
      listeners.delete(id);
    },
    async emit() {},
    async emitTo() {},
  };

  return {
    internals,
    holder: { __ORTAVO__: internals } as InternalsHolder,
    invocations,
    unlistened,
    answerWith(fn: (command: string, args: unknown) => unknown) {
      answer = fn;
    },
    rejectWith(rejection: unknown) {
      answer = () => {
        throw rejection;
      };
    },
    failListen(rejection: unknown) {
      listenFailure = rejection;
    },
    emit(event: string, payload: unknown) {
      for (const listener of listeners.values()) if (listener.event === event) listener.handler(payload);
    },
    send(channel: number, message: unknown) {
      channels[channel]!(message);
    },
  };
}
