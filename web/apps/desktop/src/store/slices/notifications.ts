import { list, parseDate, row, text, texts } from '../records/values';
import type { OnScreen } from '../actions';
import type { SliceResult, SliceStep } from '../steps';
import { NO_EFFECTS, type Effect } from '../types';

export type NoticeItem = {
  readonly id: string;
  readonly audience: string;
  readonly title: Readonly<Record<string, string>>;
  readonly body: Readonly<Record<string, string>>;
  readonly publishedAtUnixMs: number;
};

export interface NotificationsSlice {
  readonly updateReceipt: { readonly version: string; readonly at: number } | null;
  readonly updateReadVersion: string | null;
  readonly supported: boolean;
  readonly fetchedAtUnixMs: number | null;
  readonly revision: string | null;
  readonly items: readonly NoticeItem[];
  readonly readIds: readonly string[];
  readonly announcedUnread: number | null;
  readonly isRefreshing: boolean;
  readonly followUp: boolean;
  readonly loadFailed: boolean;
  readonly screenVisible: boolean;
}

export const initialNotifications: NotificationsSlice = {
  updateReceipt: null,
  updateReadVersion: null,
  supported: true,
  fetchedAtUnixMs: null,
  revision: null,
  items: [],
  readIds: [],
  announcedUnread: null,
  isRefreshing: false,
  followUp: false,
  loadFailed: false,
  screenVisible: false,
};

export type NotificationsLoaded = {
  readonly type: 'notifications.loaded';
  readonly items: readonly NoticeItem[];
  readonly readIds: readonly string[];
  readonly fetchedAtUnixMs: number | null;
  readonly revision: string | null;
};

export type NotificationsAction =
  | { readonly type: 'notifications.updateReceived'; readonly version: string; readonly at: number }
  | { readonly type: 'notifications.updateRead'; readonly version: string }
  | { readonly type: 'notifications.refreshRequested' }
  | { readonly type: 'notifications.changed'; readonly revision: string | null; readonly unreadCount: number }
  | NotificationsLoaded
  | { readonly type: 'notifications.loadFailed' }
  | { readonly type: 'notifications.unavailable' }
  | { readonly type: 'notifications.opened'; readonly id: string }
  /** The board pushed over the home screen from its bell came into sight, or left it. */
  | { readonly type: 'notifications.boardShown'; readonly shown: boolean };

export type NotificationsEffect =
  | { readonly kind: 'notifications.load' }
  | { readonly kind: 'notifications.refresh' }
  | { readonly kind: 'notifications.markRead'; readonly ids: readonly string[] }
  | { readonly kind: 'notifications.notify'; readonly count: number };

const AUDIENCES: ReadonlySet<string> = new Set(['all', 'ios', 'macos', 'android', 'windows']);

const textMap = (value: unknown): Record<string, string> =>
  Object.fromEntries(Object.entries(row(value)).filter(([, entry]) => typeof entry === 'string')) as Record<string, string>;

/** The action for the engine's inbox record; notices for other audiences are dropped. */
export function notificationsLoaded(inbox: unknown): NotificationsLoaded {
  const record = row(inbox);
  const items = list(record.items)
    .map(row)
    .filter((item) => typeof item.id === 'string' && AUDIENCES.has(text(item.audience) ?? ''))
    .map((item) => ({
      id: item.id as string,
      audience: item.audience as string,
      title: textMap(item.title),
      body: textMap(item.body),
      publishedAtUnixMs: parseDate(item.publishedAt) ?? 0,
    }));
  return {
    type: 'notifications.loaded',
    items,
    readIds: texts(record.readIds),
    fetchedAtUnixMs: parseDate(record.fetchedAt),
    revision: text(record.revision),
  };
}

export function unreadCount(slice: NotificationsSlice): number {
  if (slice.fetchedAtUnixMs === null && slice.items.length === 0) return slice.announcedUnread ?? 0;
  const read = new Set(slice.readIds);
  return slice.items.filter((item) => !read.has(item.id)).length;
}

export const isUnread = (slice: NotificationsSlice, id: string) => !slice.readIds.includes(id);

export function noticeView(slice: NotificationsSlice): 'unavailable' | 'list' | 'empty' | 'loadFailed' | 'loading' {
  if (!slice.supported) return 'unavailable';
  if (slice.items.length > 0) return 'list';
  if (slice.fetchedAtUnixMs !== null) return 'empty';
  return slice.loadFailed ? 'loadFailed' : 'loading';
}

export const noticeStale = (slice: NotificationsSlice) => slice.loadFailed && slice.fetchedAtUnixMs !== null;

/** The text of a language map for a language: exact, then its base language, then English, then the first. */
export function localizedText(map: Readonly<Record<string, string>>, language: string): string {
  const keys = Object.keys(map);
  const find = (wanted: string) => keys.find((key) => key.toLowerCase() === wanted.toLowerCase());
  const key = find(language) ?? find(language.split('-')[0] ?? '') ?? find('en') ?? [...keys].sort()[0];
  return key === undefined ? '' : map[key]!;
}

const WHOLE_NUMBER = /^\d+$/;

/** Whether an inbox revision is below the one held; revisions that are not whole numbers have no order. */
function olderRevision(revision: string | null, held: string | null): boolean {
  if (revision === null || held === null || !WHOLE_NUMBER.test(revision) || !WHOLE_NUMBER.test(held)) return false;
  return BigInt(revision) < BigInt(held);
}

const unordered = (slice: NotificationsSlice) => (slice.revision === null ? slice : { ...slice, revision: null });

const result = (slice: NotificationsSlice, effects: readonly Effect[] = NO_EFFECTS): SliceResult<NotificationsSlice> => ({
  slice,
  effects,
});

function refresh(slice: NotificationsSlice, effects: Effect[] = []): SliceResult<NotificationsSlice> {
  if (!slice.supported) return result(slice, effects);
  if (slice.isRefreshing) return result(slice.followUp ? slice : { ...slice, followUp: true }, effects);
  return result({ ...slice, isRefreshing: true }, [...effects, { kind: 'notifications.refresh' }]);
}

/** After a load or a failure: the pending follow-up refresh, and marking what the open screen shows as read. */
function afterLoad(slice: NotificationsSlice): SliceResult<NotificationsSlice> {
  let next = slice;
  const effects: Effect[] = [];
  if (next.screenVisible) {
    const read = new Set(next.readIds);
    const unread = next.items.filter((item) => !read.has(item.id)).map((item) => item.id);
    if (unread.length > 0) {
      next = { ...next, readIds: [...next.readIds, ...unread] };
      effects.push({ kind: 'notifications.markRead', ids: unread });
    }
  }
  if (next.followUp) return refresh({ ...next, followUp: false }, effects);
  return result(next, effects);
}

const shownHere = (onScreen: OnScreen) => onScreen.tab === 'settings' && onScreen.settingsRoute === 'notifications';

export const notificationsStep: SliceStep<NotificationsSlice> = (slice, a) => {
  const same = result(slice);
  switch (a.type) {
    case 'service.linkChanged':
      if (a.link === 'ready') return slice.supported ? result(slice, [{ kind: 'notifications.load' }]) : same;
      // Revisions order the inboxes of one engine and one account: a restarted engine, or the next account,
      // may count from the start again.
      return result(unordered(slice));
    case 'session.established':
    case 'session.cleared':
      return slice.supported ? result(unordered(slice), [{ kind: 'notifications.load' }]) : same;
    case 'shell.settingsRouteOpened':
      if (a.route === 'notifications') {
        if (shownHere(a.onScreen)) return same;
        return refresh({ ...slice, screenVisible: true });
      }
      return slice.screenVisible ? result({ ...slice, screenVisible: false }) : same;
    case 'shell.settingsBackRequested':
    case 'shell.navigateTo':
      return shownHere(a.onScreen) && slice.screenVisible ? result({ ...slice, screenVisible: false }) : same;
    // The bell's board is the same page as the settings route's: what it shows is read, as there.
    case 'notifications.boardShown':
      if (a.shown) return slice.screenVisible ? same : refresh({ ...slice, screenVisible: true });
      return slice.screenVisible ? result({ ...slice, screenVisible: false }) : same;
    case 'notifications.refreshRequested':
      return refresh(slice);
    case 'notifications.changed': {
      const effects: Effect[] = [];
      const before = unreadCount(slice);
      if (slice.supported && (a.revision === null || a.revision !== slice.revision)) effects.push({ kind: 'notifications.load' });
      if (slice.supported && a.unreadCount > before) effects.push({ kind: 'notifications.notify', count: a.unreadCount });
      return result({ ...slice, announcedUnread: a.unreadCount }, effects);
    }
    case 'notifications.loaded': {
      // An inbox older than the one shown (a slow list read answered after a read mark's newer inbox) would
      // bring back notices already read: it only ends the request it answers.
      if (olderRevision(a.revision, slice.revision)) return afterLoad({ ...slice, isRefreshing: false, loadFailed: false });
      const present = new Set(a.items.map((item) => item.id));
      return afterLoad({
        ...slice,
        items: a.items,
        revision: a.revision,
        fetchedAtUnixMs: a.fetchedAtUnixMs,
        readIds: a.readIds.filter((id) => present.has(id)),
        announcedUnread: null,
        isRefreshing: false,
        loadFailed: false,
      });
    }
    case 'notifications.loadFailed':
      return afterLoad({ ...slice, isRefreshing: false, loadFailed: true });
    case 'notifications.unavailable':
      return result({
        ...initialNotifications,
        supported: false,
        screenVisible: slice.screenVisible,
        updateReceipt: slice.updateReceipt,
        updateReadVersion: slice.updateReadVersion,
      });
    case 'notifications.opened':
      if (!slice.supported || !slice.items.some((item) => item.id === a.id) || slice.readIds.includes(a.id)) return same;
      return result({ ...slice, readIds: [...slice.readIds, a.id] }, [{ kind: 'notifications.markRead', ids: [a.id] }]);
    case 'notifications.updateReceived':
      return result({ ...slice, updateReceipt: { version: a.version, at: a.at } });
    case 'notifications.updateRead':
      return a.version === slice.updateReadVersion ? same : result({ ...slice, updateReadVersion: a.version });
    default:
      return same;
  }
};
