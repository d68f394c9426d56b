import { unchangedSlice } from '../steps';

export const initialSupport = {
  panelOpen: false,
  detached: false,
  windowFocused: false,
};

export type SupportSlice = typeof initialSupport;

export const supportStep = unchangedSlice<SupportSlice>;

/** Whether the user is looking at the support conversation right now. */
export function supportViewed(support: SupportSlice, activeTab: string): boolean {
  return support.windowFocused && (support.panelOpen || (activeTab === 'support' && !support.detached));
}

/**
 * The unread messages over the support threads. Until the slice holds the conversation's threads it counts none.
 */
export function supportUnreadTotal(support: SupportSlice): number {
  const threads = (support as { readonly threads?: readonly { readonly unreadCount?: unknown }[] }).threads ?? [];
  return threads.reduce((sum, thread) => sum + (typeof thread.unreadCount === 'number' ? thread.unreadCount : 0), 0);
}
