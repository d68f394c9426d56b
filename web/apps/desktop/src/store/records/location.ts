import { regionName } from '../../i18n/units';
import { bool, firstOfEachId, isRow, list, nonEmpty, num, row, text, texts, unique } from './values';

export type VariantOption = { readonly id: string; readonly rank: number; readonly label: string | null };

export type ClientEngine = {
  readonly engineId: string | null;
  readonly engineAbiVersion: number | null;
  readonly minimumEngineVersion: string | null;
  readonly maximumEngineVersionExclusive: string | null;
};

export type Offer = {
  readonly protocolId: string | null;
  readonly transportId: string | null;
  readonly configSchemaVersion: number | null;
  readonly requiredFeatures: readonly string[];
  readonly clientEngines: readonly ClientEngine[];
};

export type Availability = 'available' | 'degraded' | 'maintenance' | 'unavailable';

export type Location = {
  readonly id: string;
  readonly legacyLocationId: string | null;
  readonly serverLabel: string | null;
  readonly countryName: string;
  readonly cityName: string;
  readonly countryCode: string | null;
  readonly selfHosted: boolean;
  readonly availability: Availability | string;
  readonly loadBucket: unknown;
  readonly latitude: number | null;
  readonly longitude: number | null;
  readonly protocolIds: readonly string[];
  readonly maskingLevels: readonly VariantOption[];
  readonly offersBaselineLevel: boolean;
  readonly requiresPremium: boolean;
  readonly recommended: boolean;
  readonly multihop: unknown;
  readonly regionName: string | null;
  readonly maintenanceMessage: string | null;
  readonly offers: readonly Offer[];
};

export const OWN_SERVER_PREFIX = 'selfhost:';
export const PROXY_PREFIX = 'proxy:';

export const isOwnServerId = (id: string) => id.startsWith(OWN_SERVER_PREFIX) && id.length > OWN_SERVER_PREFIX.length;
export const isPrivateId = (id: string) => isOwnServerId(id) || id.startsWith(PROXY_PREFIX);

function offer(value: unknown): Offer {
  const record = row(value);
  return {
    protocolId: text(record.protocolId),
    transportId: text(record.transportId),
    configSchemaVersion: num(record.configSchemaVersion),
    requiredFeatures: texts(record.requiredFeatures),
    clientEngines: list(record.clientEngines).map((engine) => {
      const e = row(engine);
      return {
        engineId: text(e.engineId),
        engineAbiVersion: num(e.engineAbiVersion),
        minimumEngineVersion: text(e.minimumEngineVersion),
        maximumEngineVersionExclusive: text(e.maximumEngineVersionExclusive),
      };
    }),
  };
}

/** One of the engine's location records as the catalog keeps it; null for a record without an id. */
export function mapLocation(value: unknown): Location | null {
  if (!isRow(value)) return null;
  const id = nonEmpty(value.id);
  if (!id) return null;
  const rawOffers = list(value.offers);
  const offers = rawOffers.map(offer);
  const levels = new Map<string, VariantOption>();
  for (const raw of rawOffers) {
    const record = row(raw);
    const variantId = nonEmpty(record.variantId);
    if (variantId && !levels.has(variantId)) {
      levels.set(variantId, { id: variantId, rank: num(record.variantRank) ?? 0, label: text(record.variantLabel) });
    }
  }
  const position = row(value.mapPosition);
  const city = text(value.city) ?? '';
  return {
    id,
    legacyLocationId: text(value.legacyLocationId),
    serverLabel: text(value.serverLabel),
    countryName: text(value.country) ?? '',
    cityName: city !== '' ? city : (text(value.displayName) ?? ''),
    countryCode: text(value.countryCode),
    selfHosted: isPrivateId(id),
    availability: text(value.status) ?? 'available',
    loadBucket: value.load ?? null,
    latitude: num(position.latitude),
    longitude: num(position.longitude),
    protocolIds: unique(offers.map((o) => o.protocolId).filter((p): p is string => p !== null)),
    maskingLevels: [...levels.values()].sort((a, b) => a.rank - b.rank),
    offersBaselineLevel: rawOffers.some((raw) => !nonEmpty(row(raw).variantId)),
    requiresPremium: bool(value.premium),
    recommended: bool(value.recommended),
    multihop: value.multihop ?? null,
    regionName: text(value.regionName),
    maintenanceMessage: text(value.maintenanceMessage),
    offers,
  };
}

export function mapLocations(value: unknown): Location[] {
  return firstOfEachId(list(value).map(mapLocation));
}

const usable = (location: Location) => location.availability === 'available' || location.availability === 'degraded';
export const isUsable = usable;

/**
 * The current id of a location: an id in the list stays; an old id goes to the best location that names it as
 * its legacy id (usable first, then offering the protocol, then recommended, then the smaller id).
 */
export function resolveLocationId(locations: readonly Location[], id: string, protocolId: string | null = null): string {
  if (locations.some((location) => location.id === id)) return id;
  let best: { id: string; score: number } | null = null;
  for (const location of locations) {
    if (location.legacyLocationId !== id) continue;
    const score =
      (usable(location) ? 0 : 4) +
      (protocolId !== null && location.protocolIds.includes(protocolId) ? 0 : 2) +
      (location.recommended ? 0 : 1);
    if (!best || score < best.score || (score === best.score && location.id < best.id)) best = { id: location.id, score };
  }
  return best ? best.id : id;
}

/** What a location that its record says nothing more about has. */
export const LOCATION_DEFAULTS: Omit<Location, 'id' | 'cityName' | 'selfHosted'> = Object.freeze({
  legacyLocationId: null,
  serverLabel: null,
  countryName: '',
  countryCode: null,
  availability: 'available',
  loadBucket: null,
  latitude: null,
  longitude: null,
  protocolIds: [],
  maskingLevels: [],
  offersBaselineLevel: true,
  requiresPremium: false,
  recommended: false,
  multihop: null,
  regionName: null,
  maintenanceMessage: null,
  offers: [],
});

// The location of each own-server record. A record stays the same object in the state until it changes, so
// its location does too: a screen that holds the chosen location renders again only when it changed, and not on
// every other change of the state (a traffic sample each second).
const ownServerLocations = new WeakMap<object, Location | null>();

/** An own server of the own-server slice as a location. */
export function ownServerLocation(server: unknown): Location | null {
  if (typeof server !== 'object' || server === null) return ownServerLocationOf(server);
  let location = ownServerLocations.get(server);
  if (location === undefined) ownServerLocations.set(server, (location = ownServerLocationOf(server)));
  return location;
}

function ownServerLocationOf(server: unknown): Location | null {
  const record = row(server);
  const id = nonEmpty(record.id);
  if (!id) return null;
  const protocol = nonEmpty(record.protocol);
  return {
    ...LOCATION_DEFAULTS,
    id: OWN_SERVER_PREFIX + id,
    cityName: text(record.name) ?? '',
    countryCode: nonEmpty(record.country),
    selfHosted: true,
    availability: record.state === 'ready' ? 'available' : 'unavailable',
    protocolIds: protocol ? [protocol] : [],
  };
}

/** The own servers first, then the catalog's locations that are not among them. */
export function allLocations(locations: readonly Location[], ownServers: readonly unknown[]): Location[] {
  const own = ownServers.map(ownServerLocation).filter((location): location is Location => location !== null);
  if (own.length === 0) return [...locations];
  const ownIds = new Set(own.map((location) => location.id));
  return [...own, ...locations.filter((location) => !ownIds.has(location.id))];
}

export function findLocation(
  locations: readonly Location[],
  ownServers: readonly unknown[],
  id: string | null,
  protocolId: string | null = null,
): Location | null {
  if (id === null) return null;
  const resolved = resolveLocationId(locations, id, protocolId);
  return allLocations(locations, ownServers).find((location) => location.id === resolved) ?? null;
}

export function locationLabel(location: Location, withCountry = false): string {
  const label = [location.cityName, location.serverLabel ?? ''].filter((part) => part !== '').join(' ');
  return withCountry && location.countryName !== '' ? `${label}, ${location.countryName}` : label;
}

/** The name of a place that has no city, as an unnamed own server: its country's, else the fallback. */
export function unnamedPlace(location: Location, locale: string, fallback: string): string {
  return location.countryName !== '' ? location.countryName : (regionName(location.countryCode, locale) ?? fallback);
}

/** What a location is called on its own: its city and server label, else the name of its country. */
export function placeName(location: Location, locale: string, fallback: string): string {
  return locationLabel(location) || unnamedPlace(location, locale, fallback);
}

function version(value: unknown): [number, number, number] | null {
  if (typeof value !== 'string' || !/^\d+\.\d+\.\d+$/.test(value)) return null;
  const [a, b, c] = value.split('.').map(Number) as [number, number, number];
  return [a, b, c];
}

function compareVersions(a: readonly number[], b: readonly number[]): number {
  for (let i = 0; i < 3; i++) if (a[i] !== b[i]) return a[i]! - b[i]!;
  return 0;
}

function engineMatches(client: ClientEngine, engine: Row): boolean {
  if (client.engineId !== engine.engineId) return false;
  const abi = num(engine.engineAbiVersion);
  if (client.engineAbiVersion !== null && client.engineAbiVersion > 0 && abi !== null && abi > 0 && client.engineAbiVersion !== abi) {
    return false;
  }
  const current = version(engine.engineVersion);
  if (!current) return true;
  const minimum = version(client.minimumEngineVersion);
  if (minimum && compareVersions(current, minimum) < 0) return false;
  const maximum = version(client.maximumEngineVersionExclusive);
  if (maximum && compareVersions(current, maximum) >= 0) return false;
  return true;
}

type Row = Readonly<Record<string, unknown>>;

function offerSuits(o: Offer, engine: Row): boolean {
  if (o.protocolId !== engine.protocolId) return false;
  const schemas = Array.isArray(engine.configSchemaVersions) ? engine.configSchemaVersions : null;
  if (o.configSchemaVersion !== null && o.configSchemaVersion > 0 && schemas && !schemas.includes(o.configSchemaVersion)) return false;
  const transports = Array.isArray(engine.transports) ? engine.transports : null;
  if (o.transportId !== null && o.transportId !== '' && transports && !transports.includes(o.transportId)) return false;
  const features = texts(engine.features);
  if (!o.requiredFeatures.every((feature) => features.includes(feature))) return false;
  return o.clientEngines.length === 0 || o.clientEngines.some((client) => engineMatches(client, engine));
}

/** Whether the engine can carry a tunnel to the location. */
export function suitsEngines(location: Location, engines: readonly unknown[]): boolean {
  if (engines.length === 0) return true;
  const rows = engines.map(row);
  if (location.offers.length === 0) {
    return location.protocolIds.length === 0 || location.protocolIds.some((id) => rows.some((engine) => engine.protocolId === id));
  }
  return location.offers.some((o) => rows.some((engine) => offerSuits(o, engine)));
}
