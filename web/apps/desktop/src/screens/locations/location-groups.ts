import { isUsable, type Location } from '../../store/records/location';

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
