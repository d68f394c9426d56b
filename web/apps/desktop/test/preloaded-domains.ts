// The effect modules a store otherwise loads with each domain's first effect, here at once: tests then see those
// effects start as synchronously as the others.
import type { DomainModules } from '../src/store/app-store';
import * as ownServer from '../src/store/effects/own-server';
import * as proxy from '../src/store/effects/proxy';
import * as splitTunnel from '../src/store/effects/split-tunnel';
import * as support from '../src/store/effects/support';

export const preloaded: DomainModules = { support, proxy, splitTunnel, ownServer };
