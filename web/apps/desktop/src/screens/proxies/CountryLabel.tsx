import { Flag } from '../../design';
import { countryName } from './country-names';

/** A region's drawn flag, where the design system has one, and its name in the locale. */
export function CountryLabel({ code, locale }: { readonly code: string; readonly locale: string }) {
  return (
    <span className="ov-proxy__country-label">
      <Flag code={code.toUpperCase()} size={18} />
      {countryName(code, locale)}
    </span>
  );
}
