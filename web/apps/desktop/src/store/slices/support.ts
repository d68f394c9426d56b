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
