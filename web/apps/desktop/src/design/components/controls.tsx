import {
  createContext,
  useContext,
  useLayoutEffect,
  useRef,
  useState,
  type CSSProperties,
  type KeyboardEvent,
  type ReactNode,
  type RefObject,
} from 'react';
import { Icon } from '../icons';
import { classNames } from '../motion';

export interface IconTileProps {
  readonly icon: string;
  readonly size?: number;
  readonly tone?: 'neutral' | 'accent' | 'protected' | 'warning' | 'danger';
}

export function IconTile({ icon, size = 36, tone = 'neutral' }: IconTileProps) {
  return (
    <span className="ov-icon-tile" data-tone={tone} style={{ width: size, height: size }}>
      <Icon name={icon} size={Math.round(size * 0.47)} />
    </span>
  );
}

export interface ToggleRowProps {
  readonly testId: string;
  readonly title: ReactNode;
  readonly detail?: ReactNode;
  readonly icon?: string;
  readonly checked: boolean;
  readonly onChange: (checked: boolean) => void;
  readonly disabled?: boolean;
}

export function ToggleRow({ testId, title, detail, icon, checked, onChange, disabled }: ToggleRowProps) {
  return (
    <label className={classNames('ov-toggle-row', disabled && 'ov-toggle-row--disabled')}>
      {icon && <IconTile icon={icon} />}
      <span className="ov-toggle-row__text">
        <span className="ov-toggle-row__title">{title}</span>
        {detail && <span className="ov-toggle-row__detail">{detail}</span>}
      </span>
      <input
        type="checkbox"
        role="switch"
        className="ov-toggle-row__switch"
        data-testid={testId}
        checked={checked}
        aria-checked={checked}
        disabled={disabled}
        onChange={(event) => onChange(event.currentTarget.checked)}
      />
    </label>
  );
}

export interface SegmentedOption<V extends string> {
  readonly value: V;
  readonly label: ReactNode;
  readonly icon?: string;
  readonly disabled?: boolean;
}

export interface SegmentedProps<V extends string> {
  readonly testId: string;
  readonly label: string;
  readonly options: readonly SegmentedOption<V>[];
  readonly value: V;
  readonly onChange: (value: V) => void;
  readonly disabled?: boolean;
}

const STEP: Readonly<Record<string, number>> = { ArrowLeft: -1, ArrowUp: -1, ArrowRight: 1, ArrowDown: 1 };

/** A radio group with a sliding thumb; arrows move (wrapping), Home and End jump. */
// The room a segment needs beside its content: its padding on either side.
const SEGMENT_PADDING = 2 * 10;

/** A segment's width side by side: its icon and label in a row, with their gap. */
const segmentWidth = (option: HTMLElement) =>
  [...option.children].reduce((width, part) => width + (part as HTMLElement).scrollWidth + 4, SEGMENT_PADDING);

/** Whether `items` of the group, each as wide as the widest (by `widthOf`), and `extra` pixels of the group's own
 *  (its padding, the gaps) fail to fit side by side in the room the group's parent gives: then they stack. The parent's width, not the group's own, so that a stacked group in
 *  a row of other controls can go back to a row when there is room again. */
export function useStacked(
  group: RefObject<HTMLElement | null>,
  items: string,
  widthOf: (item: HTMLElement) => number,
  texts: string,
  extra: number,
) {
  const [stacked, setStacked] = useState(false);
  const measureItem = useRef(widthOf);
  measureItem.current = widthOf;
  useLayoutEffect(() => {
    const element = group.current;
    const parent = element?.parentElement;
    if (!element || !parent || typeof ResizeObserver === 'undefined') return undefined;
    const measure = () => {
      const all = [...element.querySelectorAll<HTMLElement>(items)];
      const widest = Math.max(0, ...all.map((item) => measureItem.current(item)));
      const style = getComputedStyle(parent);
      const room = parent.clientWidth - (parseFloat(style.paddingLeft) || 0) - (parseFloat(style.paddingRight) || 0);
      setStacked(widest * all.length + extra > room);
    };
    const observer = new ResizeObserver(measure);
    observer.observe(parent);
    measure();
    return () => observer.disconnect();
  }, [group, items, texts, extra]);
  return stacked;
}

export function Segmented<V extends string>({ testId, label, options, value, onChange, disabled }: SegmentedProps<V>) {
  const buttons = useRef<(HTMLButtonElement | null)[]>([]);
  const group = useRef<HTMLDivElement>(null);
  const stacked = useStacked(group, '.ov-segmented__option', segmentWidth, options.map((option) => option.label).join('\n'), 6);
  const enabled = options.map((option) => !disabled && !option.disabled);
  const selected = Math.max(
    0,
    options.findIndex((option) => option.value === value),
  );

  const choose = (index: number) => {
    buttons.current[index]?.focus();
    if (options[index]!.value !== value) onChange(options[index]!.value);
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (!enabled.some(Boolean)) return;
    let target: number | undefined;
    const step = STEP[event.key];
    if (step !== undefined) {
      target = selected;
      do target = (target + step + options.length) % options.length;
      while (!enabled[target]);
    } else if (event.key === 'Home') {
      target = enabled.indexOf(true);
    } else if (event.key === 'End') {
      target = enabled.lastIndexOf(true);
    }
    if (target === undefined) return;
    event.preventDefault();
    choose(target);
  };

  return (
    <div
      ref={group}
      className="ov-segmented"
      data-stacked={stacked || undefined}
      role="radiogroup"
      aria-label={label}
      aria-disabled={disabled || undefined}
      data-testid={testId}
      style={{ '--ov-segmented-count': options.length, '--ov-segmented-index': selected } as CSSProperties}
    >
      <span className="ov-segmented__thumb" aria-hidden="true" />
      {options.map((option, index) => (
        <button
          key={option.value}
          ref={(element) => {
            buttons.current[index] = element;
          }}
          type="button"
          role="radio"
          className="ov-segmented__option"
          data-testid={`${testId}.${option.value}`}
          aria-checked={index === selected}
          tabIndex={index === selected ? 0 : -1}
          disabled={!enabled[index]}
          onKeyDown={onKeyDown}
          onClick={() => choose(index)}
        >
          {option.icon && <Icon name={option.icon} />}
          <span>{option.label}</span>
        </button>
      ))}
    </div>
  );
}

/** Whether the rows below are items of a list. */
const InList = createContext(false);

/** A list of rows: each `ListRow` inside is one of its items. */
export function ListRows({
  label,
  className,
  children,
}: {
  readonly label?: string;
  readonly className?: string;
  readonly children?: ReactNode;
}) {
  return (
    <div className={classNames('ov-list-rows', className)} role="list" aria-label={label}>
      <InList.Provider value={true}>{children}</InList.Provider>
    </div>
  );
}

export interface ListRowProps {
  readonly testId?: string;
  readonly title: ReactNode;
  readonly detail?: ReactNode;
  readonly detailLines?: number;
  readonly icon?: string;
  readonly trailing?: ReactNode;
  /** Makes the row's icon and text a button that Enter and Space press; the trailing part stays beside it. */
  readonly onPress?: () => void;
  readonly disabled?: boolean;
  readonly className?: string;
  readonly route?: string;
}

/** A row of icon tile, title, detail and trailing part. An interactive row is a button that covers the row
 *  and holds no other control: controls in the trailing part sit beside it, each reachable on its own. */
export function ListRow({ testId, title, detail, detailLines = 2, icon, trailing, onPress, disabled, className, route }: ListRowProps) {
  const inList = useContext(InList);
  const interactive = onPress !== undefined;
  const content = (
    <>
      {icon && <IconTile icon={icon} />}
      <span className="ov-list-row__text">
        <span className="ov-list-row__title">{title}</span>
        {detail && (
          <span className="ov-list-row__detail" style={{ WebkitLineClamp: detailLines }}>
            {detail}
          </span>
        )}
      </span>
    </>
  );
  return (
    <div
      className={classNames('ov-list-row', interactive && 'ov-list-row--interactive', className)}
      role={inList ? 'listitem' : undefined}
      data-testid={interactive ? undefined : testId}
      data-route={route}
      data-disabled={interactive && disabled ? true : undefined}
    >
      {interactive ? (
        <button type="button" className="ov-list-row__main" data-testid={testId} disabled={disabled} onClick={() => onPress()}>
          {content}
        </button>
      ) : (
        content
      )}
      {trailing !== undefined && <span className="ov-list-row__trailing">{trailing}</span>}
    </div>
  );
}

export interface NavigationRowProps extends Omit<ListRowProps, 'trailing' | 'route' | 'onPress'> {
  readonly testId: string;
  readonly route: string;
  readonly onPress: () => void;
  readonly value?: ReactNode;
}

export function NavigationRow({ value, className, ...row }: NavigationRowProps) {
  return (
    <ListRow
      {...row}
      className={classNames('ov-navigation-row', className)}
      trailing={
        <>
          {value}
          <Icon name="chevron.forward" className="ov-navigation-row__chevron" />
        </>
      }
    />
  );
}
