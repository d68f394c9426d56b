import {
  useId,
  useRef,
  type ButtonHTMLAttributes,
  type KeyboardEvent as ReactKeyboardEvent,
  type PointerEvent as ReactPointerEvent,
  type ReactNode,
} from 'react';
import { classNames, CopyButton, Icon, useStacked, type CopyButtonProps } from '../../design';
import './scene.css';

export type SceneTone = 'neutral' | 'key' | 'accent' | 'protected' | 'warning' | 'danger' | 'quiet';

export function SceneCard({
  as: Element = 'section',
  haze = true,
  className,
  children,
}: {
  readonly as?: 'section' | 'div' | 'article';
  readonly haze?: boolean;
  readonly className?: string;
  readonly children?: ReactNode;
}) {
  return (
    <Element className={classNames('scene-card', className)} data-haze={haze ? 'true' : undefined}>
      {children}
    </Element>
  );
}

/** The tilt of an action card toward a mouse at (x, y) across the card, both 0 to 1, in degrees. */
export function cardTilt(x: number, y: number): { x: string; y: string } {
  return { x: `${((x - 0.5) * 2 * 3).toFixed(2)}deg`, y: `${(-(y - 0.5) * 2 * 3).toFixed(2)}deg` };
}

export interface SceneActionCardProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, 'className'> {
  readonly testId: string;
  readonly onPress: () => void;
  readonly children?: ReactNode;
}

export function SceneActionCard({ testId, onPress, children, onPointerMove, onPointerLeave, ...rest }: SceneActionCardProps) {
  const move = (event: ReactPointerEvent<HTMLButtonElement>) => {
    if (event.pointerType === 'mouse') {
      const box = event.currentTarget.getBoundingClientRect();
      const tilt = cardTilt(
        box.width ? (event.clientX - box.left) / box.width : 0.5,
        box.height ? (event.clientY - box.top) / box.height : 0.5,
      );
      event.currentTarget.style.setProperty('--tilt-x', tilt.x);
      event.currentTarget.style.setProperty('--tilt-y', tilt.y);
    }
    onPointerMove?.(event);
  };
  const leave = (event: ReactPointerEvent<HTMLButtonElement>) => {
    event.currentTarget.style.removeProperty('--tilt-x');
    event.currentTarget.style.removeProperty('--tilt-y');
    onPointerLeave?.(event);
  };
  return (
    <button
      {...rest}
      type="button"
      className="scene-card scene-card--action"
      data-haze="true"
      data-testid={testId}
      onClick={onPress}
      onPointerMove={move}
      onPointerLeave={leave}
    >
      {children}
    </button>
  );
}

export interface SceneActionProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, 'className' | 'type'> {
  readonly testId: string;
  readonly icon?: string;
  readonly tone?: SceneTone;
  readonly danger?: boolean;
  readonly submit?: boolean;
  readonly block?: boolean;
  readonly size?: 'regular' | 'small';
  readonly children?: ReactNode;
}

export function SceneAction({ testId, icon, tone = 'key', danger, submit, block, size = 'regular', children, ...rest }: SceneActionProps) {
  return (
    <button
      {...rest}
      type={submit ? 'submit' : 'button'}
      className={classNames('scene-action', block && 'scene-action--block')}
      data-tone={danger ? 'danger' : tone}
      data-size={size}
      data-testid={testId}
    >
      {icon && <Icon name={icon} size={size === 'small' ? 13 : 15} />}
      {children !== undefined && <span className="scene-action__label">{children}</span>}
    </button>
  );
}

/** The design system's copy button dressed as a quiet scene action. */
export function SceneCopyAction({ tone = 'quiet', ...copy }: CopyButtonProps & { readonly tone?: SceneTone }) {
  return (
    <span className="scene-action scene-action--copy" data-tone={tone}>
      <CopyButton {...copy} />
    </span>
  );
}

const TILE_ICON = { small: 14, regular: 17, large: 21 } as const;

export function SceneTile({
  icon,
  tone = 'neutral',
  size = 'regular',
  busy,
}: {
  readonly icon: string;
  readonly tone?: SceneTone;
  readonly size?: keyof typeof TILE_ICON;
  readonly busy?: boolean;
}) {
  return (
    <span className="scene-tile" data-tone={tone} data-size={size} data-busy={busy ? 'true' : undefined} aria-hidden="true">
      <Icon name={icon} size={TILE_ICON[size]} />
    </span>
  );
}

export function SceneCardTop({
  icon,
  tone,
  eyebrow,
  title,
  aside,
  actions,
  titleId,
}: {
  readonly icon?: string;
  readonly tone?: SceneTone;
  readonly eyebrow?: ReactNode;
  readonly title: ReactNode;
  readonly aside?: ReactNode;
  readonly actions?: ReactNode;
  readonly titleId?: string;
}) {
  return (
    <div className="scene-card-top">
      {icon && <SceneTile icon={icon} tone={tone} />}
      <div className="scene-card-top__titles">
        {eyebrow && <div className="scene-card-top__eyebrow">{eyebrow}</div>}
        <h2 id={titleId} className="scene-card-top__title">
          {title}
        </h2>
      </div>
      {aside && <div className="scene-card-top__aside">{aside}</div>}
      {actions && <div className="scene-card-top__actions">{actions}</div>}
    </div>
  );
}

export interface SceneFoldProps {
  readonly testId: string;
  readonly open: boolean;
  readonly onToggle: () => void;
  readonly icon?: string;
  readonly tone?: SceneTone;
  readonly title: ReactNode;
  readonly detail?: ReactNode;
  readonly actions?: ReactNode;
  readonly strip?: ReactNode;
  readonly haze?: boolean;
  readonly children?: ReactNode;
}

export function SceneFold({ testId, open, onToggle, icon, tone, title, detail, actions, strip, haze = false, children }: SceneFoldProps) {
  const bodyId = useId();
  return (
    <section
      className="scene-card scene-fold"
      data-haze={haze ? 'true' : undefined}
      data-open={open ? 'true' : undefined}
      data-testid={testId}
    >
      <div className="scene-fold__head">
        <button
          type="button"
          className="scene-fold__toggle"
          aria-expanded={open}
          aria-controls={bodyId}
          data-testid={`${testId}.toggle`}
          onClick={onToggle}
        >
          {icon && <SceneTile icon={icon} tone={tone} size="small" />}
          <span className="scene-fold__text">
            <span className="scene-fold__title">{title}</span>
            {detail && <span className="scene-fold__detail">{detail}</span>}
          </span>
          <Icon name={open ? 'chevron.up' : 'chevron.down'} size={14} />
        </button>
        {actions && <div className="scene-fold__actions">{actions}</div>}
      </div>
      {strip}
      <div id={bodyId} className="scene-fold__body" hidden={!open}>
        {open && children}
      </div>
    </section>
  );
}

export function SceneSection({
  title,
  icon,
  tone,
  aside,
  children,
  testId,
}: {
  readonly title: ReactNode;
  readonly icon?: string;
  readonly tone?: SceneTone;
  readonly aside?: ReactNode;
  readonly children?: ReactNode;
  readonly testId?: string;
}) {
  const titleId = useId();
  return (
    <section className="scene-card scene-section" data-haze="true" aria-labelledby={titleId} data-testid={testId}>
      <SceneCardTop icon={icon} tone={tone} title={title} aside={aside} titleId={titleId} />
      <div className="scene-section__body">{children}</div>
    </section>
  );
}

export interface SceneChoiceProps {
  readonly testId: string;
  readonly title: ReactNode;
  readonly detail?: ReactNode;
  readonly leading?: ReactNode;
  readonly selected: boolean;
  readonly onSelect: () => void;
  readonly disabled?: boolean;
  /** Shown only while the choice is selected. */
  readonly revealed?: ReactNode;
}

export function SceneChoice({ testId, title, detail, leading, selected, onSelect, disabled, revealed }: SceneChoiceProps) {
  const detailId = useId();
  return (
    <div className="scene-choice" data-selected={selected ? 'true' : undefined}>
      <button
        type="button"
        role="radio"
        className="scene-choice__button"
        aria-checked={selected}
        aria-describedby={detail ? detailId : undefined}
        tabIndex={selected ? 0 : -1}
        data-testid={testId}
        disabled={disabled}
        onClick={onSelect}
      >
        <span className="scene-choice__mark" aria-hidden="true" />
        {leading}
        <span className="scene-choice__text">
          <span className="scene-choice__title">{title}</span>
          {detail && (
            <span id={detailId} className="scene-choice__detail">
              {detail}
            </span>
          )}
        </span>
      </button>
      {selected && revealed && <div className="scene-choice__revealed">{revealed}</div>}
    </div>
  );
}

const NEXT_KEYS: Readonly<Record<string, number>> = { ArrowDown: 1, ArrowRight: 1, ArrowUp: -1, ArrowLeft: -1 };

/** A radio group: the arrow keys move between the enabled choices and choose, as radio groups do. */
export function SceneChoices({
  label,
  testId,
  children,
}: {
  readonly label: string;
  readonly testId?: string;
  readonly children?: ReactNode;
}) {
  const onKeyDown = (event: ReactKeyboardEvent<HTMLDivElement>) => {
    const step = NEXT_KEYS[event.key];
    if (!step) return;
    const radios = [...event.currentTarget.querySelectorAll<HTMLButtonElement>('[role="radio"]:not([disabled])')];
    const current = radios.indexOf(document.activeElement as HTMLButtonElement);
    if (radios.length === 0) return;
    event.preventDefault();
    const next = radios[(current + step + radios.length) % radios.length]!;
    next.focus();
    next.click();
  };
  // Without a checked choice the first one takes Tab, so the group stays reachable.
  const ensureTabStop = (element: HTMLDivElement | null) => {
    if (!element) return;
    const radios = [...element.querySelectorAll<HTMLButtonElement>('[role="radio"]')];
    if (radios.length > 0 && !radios.some((radio) => radio.tabIndex === 0)) radios[0]!.tabIndex = 0;
  };
  return (
    <div
      ref={ensureTabStop}
      role="radiogroup"
      tabIndex={-1}
      aria-label={label}
      className="scene-choices"
      data-testid={testId}
      onKeyDown={onKeyDown}
    >
      {children}
    </div>
  );
}

export interface SceneStep {
  readonly icon: string;
  readonly label: ReactNode;
}

export type StepState = 'done' | 'current' | 'failed' | 'next';

export function stepState(index: number, active: number | null, failed = false): StepState {
  if (active === null) return 'next';
  if (index < active) return 'done';
  if (index === active) return failed ? 'failed' : 'current';
  return 'next';
}

const STEP_TONES: Readonly<Record<StepState, SceneTone>> = { done: 'accent', current: 'accent', failed: 'danger', next: 'neutral' };

export function SceneSteps({
  steps,
  active,
  failed,
  announce = true,
}: {
  readonly steps: readonly SceneStep[];
  readonly active: number | null;
  readonly failed?: boolean;
  readonly announce?: boolean;
}) {
  return (
    <ol className="scene-steps">
      {steps.map((step, index) => {
        const state = stepState(index, active, failed);
        return (
          <li
            key={index}
            className="scene-steps__step"
            data-state={state}
            aria-current={announce && (state === 'current' || state === 'failed') ? 'step' : undefined}
          >
            <span className="scene-steps__mark">
              <SceneTile icon={step.icon} tone={STEP_TONES[state]} size="small" />
              {state === 'done' && <Icon name="checkmark" size={10} className="scene-steps__sign" />}
              {state === 'failed' && <Icon name="xmark" size={10} className="scene-steps__sign" />}
            </span>
            <span className="scene-steps__label">{step.label}</span>
          </li>
        );
      })}
    </ol>
  );
}

export function SceneChip({ children }: { readonly children?: ReactNode }) {
  return <span className="scene-chip">{children}</span>;
}

export function SceneChips({ items }: { readonly items: readonly ReactNode[] }) {
  return (
    <span className="scene-chips">
      {items.map((item, index) => (
        <SceneChip key={index}>{item}</SceneChip>
      ))}
    </span>
  );
}

export interface SceneStat<V extends string> {
  readonly value: V;
  readonly count: number;
  readonly label: string;
  readonly tone?: SceneTone;
  readonly accessibleName?: string;
}

export function SceneStats<V extends string>({
  testId,
  items,
  selected,
  onSelect,
  label,
  locale,
}: {
  readonly testId: string;
  readonly items: readonly SceneStat<V>[];
  readonly selected: V;
  readonly onSelect: (value: V) => void;
  readonly label: string;
  readonly locale: string;
}) {
  const format = new Intl.NumberFormat(locale);
  return (
    <SceneChoicesPlain label={label} testId={testId} texts={items.map((item) => `${item.label} ${item.count}`).join('\n')}>
      {items.map((item) => {
        const count = format.format(item.count);
        const on = item.value === selected;
        return (
          <button
            key={item.value}
            type="button"
            role="radio"
            className="scene-stats__item"
            aria-checked={on}
            tabIndex={on ? 0 : -1}
            aria-label={item.accessibleName ?? `${item.label} · ${count}`}
            data-tone={item.tone ?? 'neutral'}
            data-selected={on ? 'true' : undefined}
            data-nonzero={item.count > 0 ? 'true' : undefined}
            data-testid={`${testId}.${item.value}`}
            onClick={() => onSelect(item.value)}
          >
            <span className="scene-stats__count">{count}</span>
            <span className="scene-stats__label">{item.label}</span>
          </button>
        );
      })}
    </SceneChoicesPlain>
  );
}

// A statistic's width in a row: the wider of its count and its label, with its padding and border.
const statWidth = (item: HTMLElement) => Math.max(0, ...[...item.children].map((part) => (part as HTMLElement).scrollWidth)) + 22;

/** Statistics sit side by side while all fit, else one under another: never one left alone on a second row. */
function SceneChoicesPlain({
  label,
  testId,
  texts,
  children,
}: {
  readonly label: string;
  readonly testId: string;
  /** What the statistics read: a change measures them again. */
  readonly texts: string;
  readonly children?: ReactNode;
}) {
  const group = useRef<HTMLDivElement>(null);
  const stacked = useStacked(group, '.scene-stats__item', statWidth, texts, 16);
  return (
    <div ref={group} className="scene-stats" data-stacked={stacked || undefined}>
      <SceneChoices label={label} testId={testId}>
        {children}
      </SceneChoices>
    </div>
  );
}

export function SceneEmpty({
  icon,
  tone = 'neutral',
  title,
  detail,
  children,
  testId,
}: {
  readonly icon: string;
  readonly tone?: SceneTone;
  readonly title: ReactNode;
  readonly detail?: ReactNode;
  readonly children?: ReactNode;
  readonly testId?: string;
}) {
  return (
    <SceneCard className="scene-empty">
      <div className="scene-empty__inner" data-testid={testId}>
        <SceneTile icon={icon} tone={tone} size="large" />
        <h2 className="scene-empty__title">{title}</h2>
        {detail && <p className="scene-empty__detail">{detail}</p>}
        {children}
      </div>
    </SceneCard>
  );
}
