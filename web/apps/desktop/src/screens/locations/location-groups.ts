import { isUsable, type Location } from '../../store/records/location';
import { protocolName } from '../../store/records/protocol-names';
import { visibleLocations, type CatalogSlice } from '../../store/slices/catalog';

const NO_FILTER = { availability: 'all', recommendedOnly: false, protocolId: null } as const;

/** Every location in the recommended order, whatever search, sort or filter the picker holds. */
export const recommendedOrder = (catalog: CatalogSlice, ownServers: readonly unknown[]): Location[] =>
  visibleLocations({ ...catalog, searchQuery: '', sortMode: 'recommended', filter: NO_FILTER }, ownServers, []);

export interface LocationGroup {
  readonly title: string;
  readonly locations: readonly Location[];
}

/** Country line of a card: own servers say so; else the region, a middle dot and the country when they differ. */
export function countryLine(location: Location, selfHostedText: string): string {
  if (location.selfHosted) return selfHostedText;
  const country = location.countryName !== '' ? location.countryName : (location.countryCode ?? '').toUpperCase();
  const region = location.regionName ?? '';
  return region !== '' && region.toLowerCase() !== country.toLowerCase() ? `${region} · ${country}` : country;
}

/** The tab's list in recommended order, cut into favourites, recommended and the rest; empty groups are left out. */
export function groupLocations(
  ordered: readonly Location[],
  favoriteIds: readonly string[],
  recommendedId: string | null,
): LocationGroup[] {
  const favorites = new Set(favoriteIds);
  const groups = { favorites: [] as Location[], recommended: [] as Location[], others: [] as Location[] };
  for (const location of ordered) {
    if (favorites.has(location.id)) groups.favorites.push(location);
    else if (location.recommended || location.id === recommendedId) groups.recommended.push(location);
    else groups.others.push(location);
  }
  const othersTitle = groups.recommended.length > 0 ? 'locations.otherNodesWindows' : 'home.allLocations';
  return [
    { title: 'favorites.title', locations: groups.favorites },
    { title: 'sort.recommended', locations: groups.recommended },
    { title: othersTitle, locations: groups.others },
  ].filter((group) => group.locations.length > 0);
}

export const choosableCount = (locations: readonly Location[]) => locations.filter(isUsable).length;

export interface RefreshReport {
  readonly key: string;
  readonly icon: string;
  readonly values: { readonly p1?: number; readonly p2?: number };
}

/** What a refresh changed, told as its toast: a = ids added, r = ids removed. */
export function refreshReport(before: readonly string[], after: readonly string[]): RefreshReport {
  const old = new Set(before);
  const now = new Set(after);
  const added = after.filter((id) => !old.has(id)).length;
  const removed = before.filter((id) => !now.has(id)).length;
  if (added > 0 && removed > 0)
    return { key: 'locations.refreshedBoth', icon: 'arrow.triangle.2.circlepath', values: { p1: added, p2: removed } };
  if (added > 0) return { key: 'locations.refreshedAdded', icon: 'plus.circle.fill', values: { p1: added } };
  if (removed > 0) return { key: 'locations.refreshedRemoved', icon: 'minus.circle.fill', values: { p1: removed } };
  return after.length === 0
    ? { key: 'locations.refreshedEmpty', icon: 'globe.badge.chevron.backward', values: {} }
    : { key: 'locations.refreshedUnchanged', icon: 'checkmark.circle.fill', values: {} };
}

export const QUICK_CARDS = 3;

/** The collapsed sheet's rail: every favourite once there are three, else favourites topped up to three. */
export function quickLocations(locations: readonly Location[], favoriteIds: readonly string[]): Location[] {
  const byId = new Map(locations.map((location) => [location.id, location]));
  const favorites = favoriteIds.flatMap((id) => byId.get(id) ?? []);
  if (favorites.length >= QUICK_CARDS) return favorites;
  const chosen = new Set(favorites.map((location) => location.id));
  const rest = locations.filter((location) => !chosen.has(location.id));
  const choosableFirst = [...rest.filter(isUsable), ...rest.filter((location) => !isUsable(location))];
  return [...favorites, ...choosableFirst].slice(0, QUICK_CARDS);
}

const TRANSPORTS = new Set(['tcp', 'xhttp', 'udp', 'quic']);

/** Protocols whose engines offer more than one transport: only there does the transport tell locations apart. */
export function multiTransportProtocols(engines: readonly unknown[]): Set<string> {
  const transports = new Map<string, Set<string>>();
  for (const engine of engines) {
    const record = engine as { protocolId?: unknown; transports?: unknown };
    if (typeof record.protocolId !== 'string' || !Array.isArray(record.transports)) continue;
    const known = transports.get(record.protocolId) ?? new Set<string>();
    for (const transport of record.transports) if (typeof transport === 'string') known.add(transport);
    transports.set(record.protocolId, known);
  }
  return new Set([...transports].filter(([, known]) => known.size > 1).map(([protocol]) => protocol));
}

/** The card's protocol line: the protocol names, each with its offered transport where that matters. */
export function protocolLine(
  location: Location,
  multiTransport: ReadonlySet<string>,
  compact: boolean,
  t: (key: string) => string,
): string {
  const protocols = compact ? location.protocolIds.slice(0, 1) : location.protocolIds;
  return protocols
    .map((protocol) => {
      const name = protocolName(protocol, t);
      if (!multiTransport.has(protocol)) return name;
      const transport = location.offers.find((offer) => offer.protocolId === protocol)?.transportId ?? '';
      return TRANSPORTS.has(transport) ? `${name} · ${t(`protocols.transport.${transport}`)}` : name;
    })
    .join(' · ');
}

/** How long ago, in the largest unit that fits: seconds under a minute, minutes under an hour, hours under a day. */
export function relativeAge(sinceUnixMs: number, nowUnixMs: number, locale: string): string {
  const seconds = Math.max(0, Math.round((nowUnixMs - sinceUnixMs) / 1000));
  const format = new Intl.RelativeTimeFormat(locale, { numeric: 'always' });
  if (seconds < 60) return format.format(-seconds, 'second');
  if (seconds < 3600) return format.format(-Math.floor(seconds / 60), 'minute');
  if (seconds < 86_400) return format.format(-Math.floor(seconds / 3600), 'hour');
  return format.format(-Math.floor(seconds / 86_400), 'day');
}
