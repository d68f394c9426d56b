import { unchangedSlice } from '../steps';

export const initialNotifications = {
  updateReceipt: null as { version: string; at: string } | null,
  updateReadVersion: null as string | null,
  supported: true,
  fetchedAtUnixMs: null as number | null,
  revision: null as string | null,
  items: [] as readonly unknown[],
  readIds: [] as readonly string[],
  announcedUnread: null as number | null,
  isRefreshing: false,
  followUp: false,
  loadFailed: false,
  screenVisible: false,
};

export type NotificationsSlice = typeof initialNotifications;

export const notificationsStep = unchangedSlice<NotificationsSlice>;
