import { LOADING } from '../phase';
import { unchangedSlice } from '../steps';

export const initialProxies = {
  phase: LOADING,
  supported: true,
  proxies: [] as readonly unknown[],
  selectedId: null as string | null,
  detail: null as unknown,
  detailLoading: false,
  import: null as unknown,
  rotation: null as unknown,
  history: [] as readonly unknown[],
  historyLoading: false,
  journal: [] as readonly unknown[],
  document: null as unknown,
  check: null as unknown,
  credentials: null as unknown,
  busy: [] as readonly string[],
  pendingForgetId: null as string | null,
  failure: null as unknown,
  searchQuery: '',
};

export type ProxiesSlice = typeof initialProxies;

export const proxiesStep = unchangedSlice<ProxiesSlice>;
