import './feature-texts';
import { mapServer } from '../src/store/records/own-server';

/** A deployed, ready own server as the engine lists it. */
export const boxRecord = {
  id: 's1',
  name: 'Frankfurt box',
  origin: 'deployed',
  state: 'ready',
  createdAt: '2025-01-31T10:00:00Z',
  savedAccess: 'key',
  country: 'DE',
};

export const box = mapServer(boxRecord)!;
