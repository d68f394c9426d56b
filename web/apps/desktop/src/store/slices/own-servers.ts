import { LOADING } from '../phase';
import { unchangedSlice } from '../steps';

export const initialOwnServers = {
  phase: LOADING,
  servers: [] as readonly unknown[],
  selectedId: null as string | null,
};

export type OwnServersSlice = typeof initialOwnServers;

export const ownServersStep = unchangedSlice<OwnServersSlice>;
