import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactNode, type RefObject } from 'react';
import { Icon } from '../icons';
import { classNames } from '../motion';

export type MenuItem =
  | {
      readonly kind: 'command' | 'radio' | 'checkbox';
      readonly id: string;
      readonly label: ReactNode;
      readonly icon?: string;
      readonly checked?: boolean;
      readonly disabled?: boolean;
      readonly onSelect: () => void;
    }
  | { readonly kind: 'section'; readonly id: string; readonly label: ReactNode }
  | { readonly kind: 'divider'; readonly id: string };

type ActionItem = Extract<MenuItem, { onSelect: () => void }>;

export interface MenuProps {
  readonly testId: string;
  readonly open: boolean;
  readonly anchor: RefObject<HTMLElement | null>;
  readonly items: readonly MenuItem[];
  readonly onClose: () => void;
  readonly label?: string;
  /** Where in the window a press or a click opened it; it then follows that point as the anchor moves. */
  readonly at?: { readonly x: number; readonly y: number } | null;
  /** The least distance from the window's edges. */
  readonly edge?: number;
}

const MARGIN = 8;

/**
 * Beside the anchor: below it when there is room, or more room than above, else above; `gap` away from it and
 * at least `edge` from the window's edges.
 */
export function placeMenu(
  anchor: { left: number; top: number; bottom: number },
  menu: { width: number; height: number },
  viewport: { width: number; height: number },
  edge = MARGIN,
  gap = MARGIN,
): { left: number; top: number } {
  const roomBelow = viewport.height - edge - (anchor.bottom + gap);
  const roomAbove = anchor.top - gap - edge;
  const below = menu.height <= roomBelow || roomBelow >= roomAbove;
  const top = below ? anchor.bottom + gap : anchor.top - gap - menu.height;
  const clamp = (value: number, size: number, limit: number) => Math.max(edge, Math.min(value, limit - edge - size));
  return { left: clamp(anchor.left, menu.width, viewport.width), top: clamp(top, menu.height, viewport.height) };
}

export function Menu({ testId, open, anchor, items, onClose, label, at = null, edge = MARGIN }: MenuProps) {
  const menu = useRef<HTMLDivElement>(null);
  const [position, setPosition] = useState<{ left: number; top: number } | null>(null);
  const actions = items.filter((item): item is ActionItem => item.kind !== 'section' && item.kind !== 'divider');

  const atX = at?.x ?? null;
  const atY = at?.y ?? null;
  useLayoutEffect(() => {
    if (!open) return undefined;
    const start = anchor.current?.getBoundingClientRect();
    const offset = atX === null || atY === null || !start ? null : { x: atX - start.left, y: atY - start.top };
    const place = () => {
      const trigger = anchor.current?.getBoundingClientRect();
      const own = menu.current?.getBoundingClientRect();
      if (!trigger || !own) return;
      const origin = offset ? { left: trigger.left + offset.x, top: trigger.top + offset.y, bottom: trigger.top + offset.y } : trigger;
      setPosition(placeMenu(origin, own, { width: window.innerWidth, height: window.innerHeight }, edge));
    };
    place();
    window.addEventListener('resize', place);
    window.addEventListener('scroll', place, true);
    return () => {
      window.removeEventListener('resize', place);
      window.removeEventListener('scroll', place, true);
      setPosition(null);
    };
  }, [open, anchor, atX, atY, edge]);

  const focused = useRef(false);
  const placed = position !== null;
  useEffect(() => {
    if (!open) {
      focused.current = false;
      return;
    }
    // Once placed: a browser does not focus an element of a menu that is still hidden.
    if (!placed || focused.current) return;
    focused.current = true;
    const enabled = actions.filter((item) => !item.disabled);
    const first = enabled.find((item) => item.checked) ?? enabled[0];
    if (first) menu.current?.querySelector<HTMLElement>(`[data-item="${CSS.escape(first.id)}"]`)?.focus();
    // Only at opening: later changes of the items must not steal the focus.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, placed]);

  useEffect(() => {
    if (!open) return undefined;
    const onPointerDown = (event: PointerEvent) => {
      const target = event.target as Node | null;
      if (target && (menu.current?.contains(target) || anchor.current?.contains(target))) return;
      onClose();
    };
    document.addEventListener('pointerdown', onPointerDown, true);
    return () => document.removeEventListener('pointerdown', onPointerDown, true);
  }, [open, anchor, onClose]);

  if (!open) return null;

  const closeToTrigger = () => {
    onClose();
    anchor.current?.focus();
  };

  const onKeyDown = (event: KeyboardEvent) => {
    const focusable = [...(menu.current?.querySelectorAll<HTMLElement>('[data-item]:not([disabled])') ?? [])];
    const index = focusable.indexOf(document.activeElement as HTMLElement);
    const move = (next: number) => focusable[(next + focusable.length) % focusable.length]?.focus();
    switch (event.key) {
      case 'ArrowDown':
        move(index + 1);
        break;
      case 'ArrowUp':
        move(index < 0 ? -1 : index - 1);
        break;
      case 'Home':
        move(0);
        break;
      case 'End':
        move(-1);
        break;
      case 'Escape':
        closeToTrigger();
        break;
      case 'Tab':
        onClose();
        return;
      default:
        return;
    }
    event.preventDefault();
  };

  return (
    <div
      ref={menu}
      className="ov-menu"
      role="menu"
      aria-label={label}
      tabIndex={-1}
      data-testid={testId}
      style={{ position: 'fixed', left: position?.left ?? 0, top: position?.top ?? 0, visibility: position ? 'visible' : 'hidden' }}
      onKeyDown={onKeyDown}
    >
      {items.map((item) => {
        if (item.kind === 'divider') return <div key={item.id} className="ov-menu__divider" role="separator" />;
        if (item.kind === 'section') {
          return (
            <div key={item.id} className="ov-menu__section" role="presentation">
              {item.label}
            </div>
          );
        }
        const role = item.kind === 'radio' ? 'menuitemradio' : item.kind === 'checkbox' ? 'menuitemcheckbox' : 'menuitem';
        return (
          <button
            key={item.id}
            type="button"
            role={role}
            className={classNames('ov-menu__item', item.checked && 'ov-menu__item--checked')}
            data-item={item.id}
            data-testid={`${testId}.${item.id}`}
            aria-checked={item.kind === 'command' ? undefined : Boolean(item.checked)}
            disabled={item.disabled}
            tabIndex={-1}
            onClick={() => {
              // The focus goes back first, so that an item that moves it elsewhere has the last word.
              closeToTrigger();
              item.onSelect();
            }}
          >
            {item.icon && <Icon name={item.icon} className="ov-menu__icon" />}
            <span className="ov-menu__label">{item.label}</span>
            {item.kind !== 'command' && item.checked && <Icon name="checkmark" className="ov-menu__check" />}
          </button>
        );
      })}
    </div>
  );
}

export interface SelectOption<V extends string> {
  readonly value: V;
  readonly label: ReactNode;
  readonly icon?: string;
}

export interface SelectFieldProps<V extends string> {
  readonly testId: string;
  readonly label: ReactNode;
  readonly value: V;
  readonly options: readonly SelectOption<V>[];
  readonly onChange: (value: V) => void;
  readonly hint?: string;
  /** A compact variant whose hint goes into a tooltip. */
  readonly inline?: boolean;
  readonly disabled?: boolean;
}

export function SelectField<V extends string>({ testId, label, value, options, onChange, hint, inline, disabled }: SelectFieldProps<V>) {
  const trigger = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState(false);
  const current = options.find((option) => option.value === value);
  return (
    <div className={classNames('ov-select-field', inline && 'ov-select-field--inline')} title={inline ? hint : undefined}>
      <span className="ov-select-field__label">{label}</span>
      <button
        ref={trigger}
        type="button"
        className="ov-select-field__trigger"
        data-testid={testId}
        aria-haspopup="menu"
        aria-expanded={open}
        disabled={disabled}
        onClick={() => setOpen((shown) => !shown)}
      >
        {current?.icon && <Icon name={current.icon} />}
        <span className="ov-select-field__value">{current?.label}</span>
        <Icon name="chevron.down" className="ov-select-field__chevron" />
      </button>
      {!inline && hint && <span className="ov-select-field__hint">{hint}</span>}
      <div className="ov-select-menu">
        <Menu
          testId={`${testId}.menu`}
          open={open}
          anchor={trigger}
          onClose={() => setOpen(false)}
          items={options.map((option) => ({
            kind: 'radio' as const,
            id: option.value,
            label: option.label,
            icon: option.icon,
            checked: option.value === value,
            onSelect: () => onChange(option.value),
          }))}
        />
      </div>
    </div>
  );
}
