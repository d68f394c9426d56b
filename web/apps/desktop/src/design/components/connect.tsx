import { type CSSProperties } from 'react';
import { Icon } from '../icons';
import { classNames } from '../motion';

export type ControlPhase = 'disconnected' | 'preparing' | 'connecting' | 'connected' | 'reconnecting' | 'disconnecting' | 'failed';

export interface ControlLook {
  readonly tone: 'secondary' | 'accent' | 'protected' | 'danger';
  /** An icon name, or "progress" for the spinning ring. */
  readonly glyph: string;
  readonly action: 'connect' | 'cancel' | 'disconnect' | null;
  readonly carriesTraffic: boolean;
}

export const CONTROL_LOOKS: Readonly<Record<ControlPhase, ControlLook>> = {
  disconnected: { tone: 'secondary', glyph: 'power', action: 'connect', carriesTraffic: false },
  preparing: { tone: 'accent', glyph: 'progress', action: 'cancel', carriesTraffic: false },
  connecting: { tone: 'accent', glyph: 'progress', action: 'cancel', carriesTraffic: false },
  connected: { tone: 'protected', glyph: 'checkmark.shield.fill', action: 'disconnect', carriesTraffic: true },
  reconnecting: { tone: 'accent', glyph: 'progress', action: 'disconnect', carriesTraffic: true },
  disconnecting: { tone: 'accent', glyph: 'progress', action: null, carriesTraffic: false },
  failed: { tone: 'danger', glyph: 'exclamationmark.shield.fill', action: 'connect', carriesTraffic: false },
};

export interface ConnectControlProps {
  readonly phase: ControlPhase;
  readonly actionTitle: string;
  readonly statusTitle: string;
  /** Why a press will be refused; the control stays pressable so the refusal can be explained. */
  readonly blockReason?: string | null;
  readonly blockText?: string | null;
  readonly onPress: () => void;
  readonly testId?: string;
  readonly diameter?: number;
}

export function ConnectControl({
  phase,
  actionTitle,
  statusTitle,
  blockReason,
  blockText,
  onPress,
  testId = 'home.connect',
  diameter = 150,
}: ConnectControlProps) {
  const look = CONTROL_LOOKS[phase];
  const disabled = look.action === null;
  const muted = disabled || Boolean(blockReason);
  const descriptionId = `${testId}.description`;
  // The caption under the control says what a press does; the state itself is the header's. The button's
  // name already carries the caption, so assistive technology hears the state (or the block) as its description.
  return (
    <div
      className="ov-connect-control"
      data-tone={look.tone}
      data-state={controlState(phase)}
      style={{ '--ov-connect-diameter': `${diameter}px` } as CSSProperties}
    >
      <button
        type="button"
        className={classNames('ov-connect-control__button', muted && 'ov-connect-control__button--muted')}
        data-testid={testId}
        data-phase={phase}
        data-blocked={blockReason || undefined}
        data-animate={phase === 'failed' ? undefined : 'true'}
        aria-label={actionTitle}
        aria-describedby={descriptionId}
        disabled={disabled}
        onClick={onPress}
      >
        <span className="ov-connect-control__glow" aria-hidden="true" />
        {look.glyph === 'progress' ? (
          <span className="ov-connect-control__spinner ov-spinner" aria-hidden="true" />
        ) : (
          <Icon name={look.glyph} size={28} className="ov-connect-control__glyph" />
        )}
      </button>
      <span className="ov-connect-control__action" aria-hidden="true">
        {actionTitle}
      </span>
      {blockReason && blockText ? (
        <span id={descriptionId} className="ov-connect-control__description">
          {blockText}
        </span>
      ) : (
        <span id={descriptionId} className="ov-visually-hidden">
          {statusTitle}
        </span>
      )}
    </div>
  );
}

/** The three states a person tells apart at a glance: not protected, on the way, protected. */
export type ControlState = 'unprotected' | 'working' | 'protected';

export function controlState(phase: ControlPhase): ControlState {
  if (phase === 'connected') return 'protected';
  if (phase === 'disconnected' || phase === 'failed') return 'unprotected';
  return 'working';
}
