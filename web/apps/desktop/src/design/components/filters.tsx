import { useRef, useState } from 'react';
import { useTranslate } from '../../i18n/provider';
import { Icon } from '../icons';
import { Menu, type MenuItem } from './menu';

export type Availability = 'all' | 'available' | 'degraded' | 'maintenance' | 'unavailable';

export const AVAILABILITIES: readonly Availability[] = ['all', 'available', 'degraded', 'maintenance', 'unavailable'];

export interface LocationFilter {
  readonly availability: Availability;
  readonly recommendedOnly: boolean;
  /** null for any protocol. */
  readonly protocol: string | null;
}

export interface FilterLabels {
  readonly title: string;
  readonly availabilityHeading: string;
  readonly protocolHeading: string;
  readonly availability: Readonly<Record<Availability, string>>;
  readonly recommended: string;
  readonly anyProtocol: string;
  readonly protocols: readonly { readonly value: string; readonly label: string }[];
}

export interface FilterMenuProps {
  readonly testId: string;
  readonly filter: LocationFilter;
  readonly labels: FilterLabels;
  readonly onChange: (filter: LocationFilter) => void;
}

export function FilterMenu({ testId, filter, labels, onChange }: FilterMenuProps) {
  const trigger = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState(false);
  const active = activeFilters(filter).length;
  const items: MenuItem[] = [
    { kind: 'section', id: 'availability', label: labels.availabilityHeading },
    ...AVAILABILITIES.map((availability) => ({
      kind: 'radio' as const,
      id: `availability.${availability}`,
      label: labels.availability[availability],
      checked: filter.availability === availability,
      onSelect: () => onChange({ ...filter, availability }),
    })),
    { kind: 'divider', id: 'd1' },
    {
      kind: 'checkbox',
      id: 'recommended',
      label: labels.recommended,
      checked: filter.recommendedOnly,
      onSelect: () => onChange({ ...filter, recommendedOnly: !filter.recommendedOnly }),
    },
    { kind: 'divider', id: 'd2' },
    { kind: 'section', id: 'protocol', label: labels.protocolHeading },
    {
      kind: 'radio',
      id: 'protocol.any',
      label: labels.anyProtocol,
      checked: filter.protocol === null,
      onSelect: () => onChange({ ...filter, protocol: null }),
    },
    ...labels.protocols.map((protocol) => ({
      kind: 'radio' as const,
      id: `protocol.${protocol.value}`,
      label: protocol.label,
      checked: filter.protocol === protocol.value,
      onSelect: () => onChange({ ...filter, protocol: protocol.value }),
    })),
  ];
  return (
    <>
      <button
        ref={trigger}
        type="button"
        className="ov-filter-chip ov-filter-chip--trigger"
        data-testid={testId}
        aria-haspopup="menu"
        aria-expanded={open}
        data-active={active || undefined}
        onClick={() => setOpen((shown) => !shown)}
      >
        <Icon name="line.3.horizontal.decrease" />
        <span>{labels.title}</span>
      </button>
      <Menu testId={`${testId}.menu`} open={open} anchor={trigger} items={items} onClose={() => setOpen(false)} label={labels.title} />
    </>
  );
}

type ActiveFilter = 'availability' | 'recommended' | 'protocol';

export function activeFilters(filter: LocationFilter): ActiveFilter[] {
  const active: ActiveFilter[] = [];
  if (filter.availability !== 'all') active.push('availability');
  if (filter.recommendedOnly) active.push('recommended');
  if (filter.protocol !== null) active.push('protocol');
  return active;
}

/** One removable chip per active filter. */
export function FilterChips({ testId, filter, labels, onChange }: FilterMenuProps) {
  const t = useTranslate();
  const chips = activeFilters(filter).map((kind) => {
    switch (kind) {
      case 'availability':
        return { kind, label: labels.availability[filter.availability], clear: { ...filter, availability: 'all' as const } };
      case 'recommended':
        return { kind, label: labels.recommended, clear: { ...filter, recommendedOnly: false } };
      case 'protocol':
        return {
          kind,
          label: labels.protocols.find((p) => p.value === filter.protocol)?.label ?? filter.protocol!,
          clear: { ...filter, protocol: null },
        };
    }
  });
  if (chips.length === 0) return null;
  return (
    <div className="ov-filter-chips">
      {chips.map((chip) => (
        <span key={chip.kind} className="ov-filter-chip">
          <span className="ov-filter-chip__label">{chip.label}</span>
          <button
            type="button"
            className="ov-filter-chip__remove"
            data-testid={`${testId}.${chip.kind}.remove`}
            aria-label={`${t('common.delete')}: ${chip.label}`}
            onClick={() => onChange(chip.clear)}
          >
            <Icon name="xmark" />
          </button>
        </span>
      ))}
    </div>
  );
}
