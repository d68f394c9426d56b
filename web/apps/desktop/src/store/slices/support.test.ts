import { describe, expect, it } from 'vitest';
import type { SupportView } from '../../support/view';
import { rootReducer } from '../root-reducer';
import { initialAppState, type AppState } from '../state';
import type { CarriedAction } from '../actions';
import type { Action, Effect } from '../types';
import { feedItem, threadView } from '../../../test/support-views';
import { initialSupport, supportStep, supportUnreadTotal, type SupportSlice } from './support';

const T1 = '11111111-1111-4111-8111-111111111111';
const T2 = '22222222-2222-4222-8222-222222222222';

/** The action as the slice sees it, with the tab on screen the root carries. */
const onTab = (action: Action, tab = 'support') => ({ ...action, onScreen: { tab, settingsRoute: 'hub' } }) as CarriedAction;

const thread = threadView;
const item = feedItem;

const view = (extra: Partial<SupportView> = {}): SupportView => ({
  connection: 'live',
  threads: [thread(T1)],
  selectedThreadId: T1,
  feed: [],
  pending: [],
  operatorTyping: false,
  operatorOnline: false,
  hasMoreHistory: false,
  loadingHistory: false,
  lastError: null,
  recoveredDraft: null,
  sendingAllowedAt: null,
  retryAt: null,
  limits: initialSupport.limits,
  restriction: null,
  ...extra,
});

/** Runs actions through the slice, gathering every effect kind and the last shell patch. */
function run(start: SupportSlice, actions: Action[], tab = 'support') {
  let slice = start;
  const effects: Effect[] = [];
  let shell: unknown;
  for (const action of actions) {
    const result = supportStep(slice, onTab(action, tab));
    slice = result.slice;
    effects.push(...result.effects);
    shell = result.shell ?? shell;
  }
  return { slice, effects, shell };
}

const kinds = (effects: readonly Effect[]) => effects.map((effect) => effect.kind);
const live = (extra: Partial<SupportView> = {}) => run(initialSupport, [{ type: 'support.snapshotChanged', snapshot: view(extra) }]).slice;

describe('support slice', () => {
  it('announces typing on the first character and every keystroke, and stops on an erased draft', () => {
    const { effects } = run(live(), [
      { type: 'support.draftChanged', text: ' ' },
      { type: 'support.draftChanged', text: 'H' },
      { type: 'support.draftChanged', text: 'Hi' },
      { type: 'support.draftChanged', text: 'Hi' },
      { type: 'support.draftChanged', text: '' },
    ]);
    expect(effects).toEqual([
      { kind: 'support.typing', composing: true, preview: 'H' },
      { kind: 'support.typing', composing: true, preview: 'Hi' },
      { kind: 'support.typing', composing: false, preview: '' },
    ]);
  });

  it('appends a fifth file as too_many that cannot be retried, and discards it on removal', () => {
    const picks = [1, 2, 3, 4, 5].map((n): Action => ({
      type: 'support.attachmentPicked',
      localId: `l${n}`,
      fileName: `f${n}.png`,
      sizeBytes: 10,
      localPath: `l${n}`,
    }));
    const { slice, effects } = run(live(), picks);
    expect(kinds(effects)).toEqual(Array(4).fill('support.uploadAttachment'));
    expect(slice.outgoing.map((i) => [i.phase, i.failureCode])).toEqual([...Array(4).fill(['uploading', null]), ['failed', 'too_many']]);
    expect(run(slice, [{ type: 'support.attachmentRetryRequested', localId: 'l5' }]).effects).toEqual([]);
    const removed = run(slice, [{ type: 'support.attachmentRemoved', localId: 'l5' }]);
    expect(removed.effects).toEqual([{ kind: 'support.discardUpload', localId: 'l5' }]);
    expect(removed.slice.outgoing).toHaveLength(4);
  });

  it('follows the running upload only, and starts a retried one from nothing', () => {
    const uploading = run(live(), [
      { type: 'support.attachmentPicked', localId: 'l1', fileName: 'f.png', sizeBytes: 10, localPath: 'l1' },
      { type: 'support.attachmentUploadProgressed', localId: 'l1', progress: 0.4 },
    ]).slice;
    expect(uploading.outgoing[0]).toMatchObject({ phase: 'uploading', progress: 0.4 });
    expect(run(uploading, [{ type: 'support.attachmentUploadProgressed', localId: 'l1', progress: 3 }]).slice.outgoing[0]?.progress).toBe(
      1,
    );
    const failed = run(uploading, [
      { type: 'support.attachmentUploadFailed', localId: 'l1', code: 'blob_unreachable' },
      // A report that was on its way when the upload failed changes nothing.
      { type: 'support.attachmentUploadProgressed', localId: 'l1', progress: 0.9 },
    ]).slice;
    expect(failed.outgoing[0]).toMatchObject({ phase: 'failed', progress: 0.4 });
    const retried = run(failed, [{ type: 'support.attachmentRetryRequested', localId: 'l1' }]);
    expect(retried.slice.outgoing[0]).toMatchObject({ phase: 'uploading', progress: undefined });
    expect(kinds(retried.effects)).toEqual(['support.uploadAttachment']);
  });

  it('refuses a file over the limit and drops one without a target', () => {
    const { slice } = run(live(), [
      { type: 'support.attachmentPicked', localId: 'big', fileName: 'b.zip', sizeBytes: 10485761, localPath: 'big' },
    ]);
    expect(slice.outgoing[0]).toMatchObject({ phase: 'failed', failureCode: 'too_large' });
    const closed = live({ threads: [thread(T1, { isOpen: false })], selectedThreadId: null });
    const dropped = run(closed, [{ type: 'support.attachmentPicked', localId: 'x', fileName: 'x.png', sizeBytes: 1, localPath: 'x' }]);
    expect(dropped.slice.outgoing).toEqual([]);
    expect(dropped.effects).toEqual([{ kind: 'support.discardUpload', localId: 'x' }]);
  });

  it('creates a thread with the text, then uploads the held files to it and sends them as one message', () => {
    const start = live({ threads: [], selectedThreadId: null });
    const composed = run(start, [
      { type: 'support.newThreadToggled', composing: true },
      { type: 'support.topicChosen', topic: 'vpn' },
      { type: 'support.attachmentPicked', localId: 'a', fileName: 'a.png', sizeBytes: 5, localPath: 'a' },
      { type: 'support.attachmentPicked', localId: 'b', fileName: 'b.pdf', sizeBytes: 6, localPath: 'b' },
      { type: 'support.draftChanged', text: '  It drops  ' },
      { type: 'support.sendRequested' },
    ]);
    expect(composed.effects.at(-1)).toEqual({ kind: 'support.openThread', topic: 'vpn', subject: null, body: 'It drops' });
    expect(composed.slice.carry?.rows.map((r) => r.localId)).toEqual(['a', 'b']);
    expect(composed.slice.outgoing).toEqual([]);

    const created = run(composed.slice, [
      { type: 'support.snapshotChanged', snapshot: view({ threads: [thread(T2)], selectedThreadId: T2 }) },
    ]);
    expect(created.effects.filter((e) => e.kind === 'support.uploadAttachment')).toEqual([
      { kind: 'support.uploadAttachment', localId: 'a', localPath: 'a', threadId: T2 },
      { kind: 'support.uploadAttachment', localId: 'b', localPath: 'b', threadId: T2 },
    ]);
    const first = run(created.slice, [{ type: 'support.attachmentUploaded', localId: 'a', attachmentId: 'att-a' }]);
    expect(first.effects).toEqual([]);
    const both = run(first.slice, [{ type: 'support.attachmentUploaded', localId: 'b', attachmentId: 'att-b' }]);
    expect(both.effects).toEqual([{ kind: 'support.send', threadId: T2, body: '', attachmentIds: ['att-a', 'att-b'], replyToSeq: 0 }]);
    expect(both.slice).toMatchObject({ outgoing: [], autoSendThreadId: null });
  });

  it('drops a thread the operator closed, emptying the draft unless a new ticket is being written', () => {
    const writing = run(live(), [{ type: 'support.draftChanged', text: 'half a thought' }]).slice;
    const closed: Action = { type: 'support.snapshotChanged', snapshot: view({ threads: [thread(T1, { isOpen: false })] }) };
    const after = run(writing, [closed]).slice;
    expect(after).toMatchObject({ threads: [], selectedThreadId: null, draft: '' });
    const composing = { ...writing, composingNewThread: true };
    expect(run(composing, [closed]).slice.draft).toBe('half a thought');

    // The files it held go too, and with them their staged bytes and running uploads.
    const attached = run(live(), [
      { type: 'support.attachmentPicked', localId: 'up', fileName: 'log.zip', sizeBytes: 10, localPath: 'up' },
      { type: 'support.attachmentPicked', localId: 'big', fileName: 'big.zip', sizeBytes: 10485761, localPath: 'big' },
    ]).slice;
    const dropped = run(attached, [closed]);
    expect(dropped.slice.outgoing).toEqual([]);
    expect(dropped.effects.filter((e) => e.kind === 'support.discardUpload')).toEqual([
      { kind: 'support.discardUpload', localId: 'up' },
      { kind: 'support.discardUpload', localId: 'big' },
    ]);
  });

  it('quotes only a non-system event of the feed', () => {
    const slice = live({ feed: [item(1), item(2, { side: 'system', systemKind: 'status_changed' })] });
    expect(run(slice, [{ type: 'support.replyToSelected', seq: 1 }]).slice.replyToSeq).toBe(1);
    expect(run(slice, [{ type: 'support.replyToSelected', seq: 2 }]).slice.replyToSeq).toBe(0);
    expect(run(slice, [{ type: 'support.replyToSelected', seq: 9 }]).slice.replyToSeq).toBe(0);
  });

  it('tells of a reply in another thread only while the window has the focus', () => {
    const start = live({ threads: [thread(T1), thread(T2)] });
    const replied = view({ threads: [thread(T1), thread(T2, { unreadCount: 1, lastEventFromAgent: true })] });
    const unfocused = run(start, [{ type: 'support.snapshotChanged', snapshot: replied }]);
    expect(unfocused.shell).toBeUndefined();
    const focused = run({ ...start, windowFocused: true }, [{ type: 'support.snapshotChanged', snapshot: replied }]);
    expect(focused.shell).toMatchObject({
      notice: { id: 'support.reply', titleKey: 'support.reply.snackbar', action: { type: 'support.conversationRequested', threadId: T2 } },
    });
    const inView = view({ threads: [thread(T1, { unreadCount: 1, lastEventFromAgent: true }), thread(T2)] });
    expect(run({ ...start, windowFocused: true }, [{ type: 'support.snapshotChanged', snapshot: inView }]).shell).toBeUndefined();
  });

  it('marks the feed read when a new event arrives while the user looks at it, and fetches its images', () => {
    const start = { ...live({ feed: [item(1)] }), windowFocused: true };
    const image = { attachmentId: 'img', contentType: 'image/png', sizeBytes: 4, fileName: null, width: null, height: null };
    const { effects, slice } = run(start, [
      { type: 'support.snapshotChanged', snapshot: view({ feed: [item(1), item(2, { attachments: [image] })] }) },
    ]);
    expect(effects).toEqual([
      { kind: 'support.markRead', upToSeq: 2 },
      { kind: 'support.fetchAttachment', threadId: T1, attachmentId: 'img' },
    ]);
    expect(slice.images.img).toEqual({ phase: 'loading', localPath: null });
    expect(
      run({ ...start, windowFocused: true }, [{ type: 'support.snapshotChanged', snapshot: view({ feed: [item(1), item(2)] }) }], 'home')
        .effects,
    ).toEqual([]);
  });

  it('activates on a session with an account, and turns off for good when support is unavailable', () => {
    expect(run(initialSupport, [{ type: 'session.established', accountLabel: 'me', enrollmentProblem: null }]).effects).toEqual([
      { kind: 'support.activate' },
    ]);
    expect(run(initialSupport, [{ type: 'session.established', accountLabel: null, enrollmentProblem: null }], 'home').effects).toEqual([]);
    const { slice, effects } = run(live(), [{ type: 'support.unavailable' }]);
    expect(slice).toMatchObject({ available: false, connection: 'unavailable', panelOpen: false });
    expect(kinds(effects)).toEqual(['support.deactivate']);
    expect(run(live(), [{ type: 'support.snapshotChanged', snapshot: view({ connection: 'unavailable' }) }]).slice.available).toBe(false);
  });

  it('puts a returned message into an empty composer once, so the user can still erase it', () => {
    const refused = run(live(), [
      { type: 'support.snapshotChanged', snapshot: view({ recoveredDraft: 'sent too fast', lastError: 'rate_limited' }) },
    ]);
    expect(refused.slice.draft).toBe('sent too fast');
    const erased = run(refused.slice, [
      { type: 'support.draftChanged', text: '' },
      // The session still holds the returned message while later snapshots arrive.
      { type: 'support.snapshotChanged', snapshot: view({ recoveredDraft: 'sent too fast', operatorTyping: true }) },
    ]).slice;
    expect(erased.draft).toBe('');
    const again = run(erased, [
      { type: 'support.snapshotChanged', snapshot: view() },
      { type: 'support.snapshotChanged', snapshot: view({ recoveredDraft: 'sent too fast' }) },
    ]).slice;
    expect(again.draft).toBe('sent too fast');
  });

  it("leaves nothing of the signed-out account's composer to the next account", () => {
    const writing = run(live({ feed: [item(3)] }), [
      { type: 'support.draftChanged', text: 'my card number is' },
      { type: 'support.replyToSelected', seq: 3 },
      { type: 'support.attachmentPicked', localId: 'up', fileName: 'scan.pdf', sizeBytes: 10, localPath: 'up' },
      { type: 'support.attachmentPicked', localId: 'done', fileName: 'photo.png', sizeBytes: 10, localPath: 'done' },
      { type: 'support.attachmentUploaded', localId: 'done', attachmentId: 'att-done' },
    ]).slice;
    const signedOut = view({ connection: 'signed_out', threads: [], selectedThreadId: null });
    const { slice, effects } = run(writing, [{ type: 'session.cleared' }, { type: 'support.snapshotChanged', snapshot: signedOut }]);
    expect(slice).toMatchObject({ draft: '', replyToSeq: 0, outgoing: [], carry: null, autoSendThreadId: null });
    expect(effects.filter((e) => e.kind === 'support.discardUpload')).toEqual([{ kind: 'support.discardUpload', localId: 'up' }]);

    const next = run(slice, [{ type: 'support.snapshotChanged', snapshot: view({ threads: [thread(T2)], selectedThreadId: T2 }) }]).slice;
    expect(next).toMatchObject({ draft: '', outgoing: [] });
  });

  it('sends in a thread with the trimmed draft, the uploaded files and the quote', () => {
    const start = live({ feed: [item(3)] });
    const { effects, slice } = run(start, [
      { type: 'support.attachmentPicked', localId: 'a', fileName: 'a.png', sizeBytes: 5, localPath: 'a' },
      { type: 'support.sendRequested' },
      { type: 'support.attachmentUploaded', localId: 'a', attachmentId: 'att-a' },
      { type: 'support.replyToSelected', seq: 3 },
      { type: 'support.draftChanged', text: ' see this ' },
      { type: 'support.sendRequested' },
    ]);
    expect(effects.filter((e) => e.kind === 'support.send')).toEqual([
      { kind: 'support.send', threadId: T1, body: 'see this', attachmentIds: ['att-a'], replyToSeq: 3 },
    ]);
    expect(slice).toMatchObject({ draft: '', outgoing: [], replyToSeq: 0 });
  });
});

describe('support unread total and the tray', () => {
  const withView = (state: AppState, unread: number): AppState =>
    rootReducer(state, { type: 'support.snapshotChanged', snapshot: view({ threads: [thread(T1, { unreadCount: unread })] }) }).state;

  it('sends the tray model again when the unread total changes, and only then', () => {
    const state = withView(initialAppState(), 0);
    const grown = rootReducer(state, {
      type: 'support.snapshotChanged',
      snapshot: view({ threads: [thread(T1, { unreadCount: 2, lastEventFromAgent: true })] }),
    });
    expect(supportUnreadTotal(grown.state.support)).toBe(2);
    expect(kinds(grown.effects)).toContain('tray.update');
    const same = rootReducer(grown.state, {
      type: 'support.snapshotChanged',
      snapshot: view({ threads: [thread(T1, { unreadCount: 2, lastEventFromAgent: true })], operatorTyping: true }),
    });
    expect(kinds(same.effects)).not.toContain('tray.update');
  });
});
