import { createContext, type ReactNode } from 'react';
import type { HostAdapter } from './adapter';

const HostContext = createContext<HostAdapter | null>(null);

export function HostProvider({ host, children }: { host: HostAdapter; children?: ReactNode }) {
  return <HostContext.Provider value={host}>{children}</HostContext.Provider>;
}
