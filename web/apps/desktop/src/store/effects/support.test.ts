import { afterEach, describe, expect, it, vi } from 'vitest';
import type { HostAdapter } from '../../host/adapter';
import type { I18n } from '../../i18n';
import { initialAppState, type AppState } from '../state';
import type { Action, Effect } from '../types';
import type { EffectContext } from './context';
import { runFor } from './handlers';
import { createSupportRuns, journalText, surveyOf } from './support';
import type { UploadSend } from '../../support/attachments';
import { logLines } from '../slices/logs';

const T1 = '11111111-1111-4111-8111-111111111111';

function setUp(
  ipcCall: (op: string, params: unknown) => Promise<Record<string, unknown>>,
  state: AppState = initialAppState(),
  send: UploadSend = async () => 201,
) {
  const actions: Action[] = [];
  const host = {
    ipcCall: vi.fn(ipcCall),
    openAttachment: vi.fn(async () => ({ chosen: true, fileName: 'photo.png', size: 3 })),
    takeAttachment: vi.fn(async () => new Uint8Array([1, 2, 3])),
  } as unknown as HostAdapter;
  const context: EffectContext = {
    host,
    getState: () => state,
    i18n: () => ({ t: (key: string) => key }) as unknown as I18n,
    now: () => Date.parse('2026-03-14T09:30:15Z'),
    wait: async () => {},
  };
  const support = createSupportRuns(send);
  const run = async (effect: Effect) => {
    const handler = runFor(support.runs, effect.kind);
    if (!handler) throw new Error(`no run for ${effect.kind}`);
    await handler(effect, (action) => actions.push(action), new AbortController().signal, context);
  };
  return { run, actions, host, support };
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('support attachment effects', () => {
  it('never reads a pasted file larger than any attachment may be, and lists it by its size', async () => {
    const { run, actions } = setUp(async () => ({}));
    const huge = { name: 'movie.mp4', type: 'video/mp4', size: 10485761, arrayBuffer: vi.fn(async () => new ArrayBuffer(10485761)) };
    const small = { name: 'notes.txt', type: 'text/plain', size: 2, data: new Uint8Array([104, 105]) };
    await run({ kind: 'support.stagePasted', files: [huge, small] });
    expect(huge.arrayBuffer).not.toHaveBeenCalled();
    expect(actions.map((a) => a.type === 'support.attachmentPicked' && [a.fileName, a.sizeBytes])).toEqual([
      ['movie.mp4', 10485761],
      ['notes.txt', 2],
    ]);
  });

  it.each([
    ['another host', 'https://uploads.evil.example/x'],
    ['plain http', 'http://localhost/support-blob/upload/x'],
    ['user info', 'https://me@localhost/support-blob/upload/x'],
  ])('fails an upload to %s without sending a byte', async (_name, url) => {
    const send = vi.fn<UploadSend>(async () => 201);
    const { run, actions } = setUp(
      async () => ({
        intent: { attachmentId: T1, upload: { url, method: 'PUT', headers: {}, expiresAt: '2030-01-01T00:00:00Z' } },
      }),
      undefined,
      send,
    );
    await run({ kind: 'support.pickAttachments', remaining: 4 });
    const picked = actions[0] as unknown as { localId: string; localPath: string };
    await run({ kind: 'support.uploadAttachment', localId: picked.localId, localPath: picked.localPath, threadId: T1 });
    expect(actions.at(-1)).toEqual({ type: 'support.attachmentUploadFailed', localId: picked.localId, code: 'attachment_rejected' });
    expect(send).not.toHaveBeenCalled();
  });

  it('uploads to the support host with its progress and reports the attachment identifier; a refused intent keeps its code', async () => {
    const send: UploadSend = async ({ onSent }) => {
      for (const sent of [1, 1, 2, 3]) onSent(sent, 3);
      return 201;
    };
    let refuse = true;
    const { run, actions, host } = setUp(
      async () =>
        refuse
          ? { intent: null, refused: 'thread_closed' }
          : {
              intent: {
                attachmentId: T1,
                upload: { url: 'https://localhost:4443/support-blob/upload/a?sig=s', method: 'PUT', expiresAt: '' },
              },
            },
      undefined,
      send,
    );
    await run({ kind: 'support.pickAttachments', remaining: 1 });
    const picked = actions[0] as unknown as { localId: string; localPath: string; fileName: string; sizeBytes: number };
    expect(picked).toMatchObject({ type: 'support.attachmentPicked', fileName: 'photo.png', sizeBytes: 3 });
    const upload: Effect = { kind: 'support.uploadAttachment', localId: picked.localId, localPath: picked.localPath, threadId: T1 };
    await run(upload);
    expect(actions.at(-1)).toMatchObject({ type: 'support.attachmentUploadFailed', code: 'thread_closed' });
    refuse = false;
    const before = actions.length;
    await run(upload);
    expect(actions.slice(before)).toEqual([
      ...[0.33, 0.66, 1].map((progress) => ({ type: 'support.attachmentUploadProgressed', localId: picked.localId, progress })),
      { type: 'support.attachmentUploaded', localId: picked.localId, attachmentId: T1 },
    ]);
    expect(host.ipcCall).toHaveBeenLastCalledWith('support.attachmentIntent', {
      threadId: T1,
      fileName: 'file',
      contentType: 'application/octet-stream',
      sizeBytes: 3,
    });
    await run(upload);
    expect(actions.at(-1)).toMatchObject({ type: 'support.attachmentUploadFailed', code: 'attachment_gone' });
  });

  it('builds a journal attachment of the scope, and says so when the scope has nothing', async () => {
    const records = [
      { at: '2026-03-14T09:00:00Z', level: 'INFO', source: 'service', message: 'started\n\tok' },
      { at: '2026-03-14T09:01:00Z', level: 'WARN', source: 'engine.packet', route: 'vpn', protocol: 'awg2', message: 'tunnel up' },
      { at: '2026-03-14T09:02:00Z', level: 'INFO', source: 'engine.packet', route: 'proxy', message: 'proxy up' },
    ];
    const { run, actions } = setUp(async () => ({ available: true, records }));
    await run({ kind: 'support.collectJournal', journal: 'vpn' });
    expect(actions[0]).toEqual({ type: 'support.journalsSurveyed', survey: { vpn: 1, proxy: 1, general: 1 } });
    expect(actions[1]).toMatchObject({ type: 'support.attachmentPicked', journal: 'vpn', fileName: 'ortavo-vpn-journal-2026-03-14.txt' });

    const text = journalText('vpn', logLines(records), new Date('2026-03-14T09:30:15Z'), '1.2.3');
    expect(text.split('\n')).toEqual([
      'Ortavo journal: vpn',
      'Scope: connections through VPN servers and the service general entries; connections through proxies are not included',
      'Collected: 2026-03-14T09:30:15.000Z',
      'App version: 1.2.3',
      'Entries: 2',
      'No addresses, keys or passwords are written to this journal.',
      '',
      'time\tlevel\tconnection\tsource\tprotocol\tentry',
      expect.stringMatching(/^2026-03-14T09:00:00Z\tINFO\t-\t\w+\t-\tstarted ok$/),
      expect.stringMatching(/^2026-03-14T09:01:00Z\tWARNING\tvpn\t\w+\tawg2\ttunnel up$/),
      '',
    ]);

    const empty = setUp(async () => ({ available: true, records: records.slice(0, 1) }));
    await empty.run({ kind: 'support.collectJournal', journal: 'proxy' });
    expect(empty.actions.slice(1)).toEqual([
      { type: 'support.journalCollectFailed', journal: 'proxy' },
      { type: 'shell.noticeRequested', notice: { id: 'support-journal', tone: 'info', titleKey: 'support.journal.emptyWindows' } },
    ]);
    expect(surveyOf(logLines([]))).toEqual({ vpn: 0, proxy: 0, general: 0 });
  });

  it('keeps at most 40 MiB of downloads, evicting the least recently used, and saves once for two quick clicks', async () => {
    const size = 10485760;
    const id = (n: number) => `a000000${n}-0000-4000-8000-000000000000`;
    const ids = [1, 2, 3, 4, 5].map(id);
    const state = initialAppState();
    const withFeed: AppState = {
      ...state,
      session: { ...state.session, accountLabel: 'demo@ortavo.test' },
      support: {
        ...state.support,
        selectedThreadId: T1,
        feed: [
          {
            seq: 1,
            side: 'operator',
            body: '',
            createdAt: '2026-03-14T09:00:00Z',
            systemKind: null,
            systemValue: null,
            systemReason: null,
            replyToSeq: 0,
            clientMsgId: null,
            attachments: ids.map((attachmentId) => ({
              attachmentId,
              contentType: 'image/png',
              sizeBytes: size,
              fileName: 'shot.png',
              width: null,
              height: null,
            })),
          },
        ],
      },
    };
    const body = new Uint8Array(size);
    body.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    const fetcher = vi.fn(async () => new Response(body, { status: 200, headers: { 'content-type': 'image/png' } }));
    vi.stubGlobal('fetch', fetcher);
    let saved = 0;
    let finishSave: () => void = () => {};
    const { run, actions, host } = setUp(async (_op, params) => {
      const { attachmentId } = params as { attachmentId: string };
      return {
        link: {
          url: `https://localhost:4443/support-blob/file/${attachmentId}?sig=s`,
          expiresAt: '2030-01-01T00:00:00Z',
          contentType: 'image/png',
          sizeBytes: size,
        },
      };
    }, withFeed);
    (host as unknown as { saveAttachmentFile: unknown }).saveAttachmentFile = vi.fn(() => {
      saved += 1;
      return new Promise<void>((resolve) => (finishSave = resolve));
    });
    for (const attachmentId of ids.slice(0, 4)) await run({ kind: 'support.fetchAttachment', threadId: T1, attachmentId });
    await run({ kind: 'support.fetchAttachment', threadId: T1, attachmentId: id(1) });
    expect(fetcher).toHaveBeenCalledTimes(4);
    await run({ kind: 'support.fetchAttachment', threadId: T1, attachmentId: id(5) });
    expect(actions.filter((a) => a.type === 'support.attachmentFetchFailed')).toEqual([
      { type: 'support.attachmentFetchFailed', attachmentId: ids[1] },
    ]);
    expect(actions.filter((a) => a.type === 'support.attachmentFetched')).toHaveLength(6);
    expect(fetcher).toHaveBeenCalledTimes(5);

    const first = run({ kind: 'support.saveAttachment', threadId: T1, attachmentId: id(1) });
    const second = run({ kind: 'support.saveAttachment', threadId: T1, attachmentId: id(1) });
    await second;
    await vi.waitFor(() => expect(saved).toBe(1));
    finishSave();
    await first;
    expect(saved).toBe(1);
  });

  it('refuses to fetch an attachment that is not in the feed of the selected thread', async () => {
    const fetcher = vi.fn();
    vi.stubGlobal('fetch', fetcher);
    const { run, actions, host } = setUp(async () => ({}));
    await run({ kind: 'support.openAttachment', threadId: T1, attachmentId: T1 });
    expect(actions.map((a) => a.type)).toEqual(['support.attachmentFetchFailed', 'shell.effectFailed']);
    expect(host.ipcCall).not.toHaveBeenCalled();
    expect(fetcher).not.toHaveBeenCalled();
  });
});
