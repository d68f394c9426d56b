import { describe, expect, it } from 'vitest';
import { recordingHost } from '../../../test/fake-host';
import { harness, settle } from '../../../test/store-harness';
import type { HostAdapter } from '../../host/adapter';
import { HostError } from '../../host/host-error';
import type { EffectContext } from './context';
import { runFor } from './handlers';
import { windowRuns } from './window';

const refuse = () => Promise.reject(new HostError('E_INTERNAL', 'no', 'window'));

describe('the window effects', () => {
  it('a toggle reads the maximized state back; a refused press changes nothing and shows nothing', async () => {
    let maximized = false;
    const h = harness({
      host: {
        windowToggleMaximize: async () => void (maximized = !maximized),
        windowIsMaximized: async () => maximized,
        windowMinimize: refuse,
      },
    });
    h.store.dispatch({ type: 'shell.windowMaximizeToggleRequested' });
    await settle();
    expect(h.store.getState().shell.window.maximized).toBe(true);
    h.store.dispatch({ type: 'shell.windowMinimizeRequested' });
    await settle();
    expect(h.log).toContain('windowMinimize');
    expect(h.types()).not.toContain('shell.effectFailed');
    expect(h.store.getState().shell.notices).toEqual([]);
  });

  it.each([
    ['held', async () => {}, true],
    ['refused', refuse, false],
  ])('a pin the host %s is shown as held only then', async (_name, supportWindowPin, pinned) => {
    const h = harness({ host: { supportWindowPin } });
    h.store.dispatch({ type: 'shell.windowPinRequested', pinned: true });
    await settle();
    expect(h.log).toContain('supportWindowPin [true]');
    expect(h.store.getState().shell.window.pinned).toBe(pinned);
    expect(h.types()).not.toContain('shell.effectFailed');
  });

  it.each([
    ['opens', async () => {}, true],
    ['fails to open', refuse, false],
  ])('a conversation whose window %s stays detached only then', async (_name, supportWindowOpen, detached) => {
    const h = harness({ host: { supportWindowOpen } });
    h.store.dispatch({ type: 'shell.supportWindowRequested', threadId: 't-1' });
    await settle();
    expect(h.log).toContain('supportWindowOpen ["t-1"]');
    expect(h.types()).toContain('support.detachToggled');
    expect(h.store.getState().support.detached).toBe(detached);
  });

  it.each([
    ['the main window hides into the tray', undefined, 'windowHide'],
    ['a support window closes itself', 't-1', 'supportWindowClose'],
  ])('close: %s', async (_name, supportThreadId, command) => {
    const fake = recordingHost('main', {});
    const context = { host: fake.host as HostAdapter, ...(supportThreadId ? { supportThreadId } : {}) } as EffectContext;
    await runFor(windowRuns, 'window.close')!({ kind: 'window.close' }, () => {}, new AbortController().signal, context);
    expect(fake.log).toEqual([command]);
  });
});
