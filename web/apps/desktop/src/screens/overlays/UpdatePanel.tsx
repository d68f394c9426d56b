import { useEffect, useRef } from 'react';
import { BrandMark, Button, ProgressBar } from '../../design';
import { useTranslate } from '../../i18n';
import { useDispatch, useSelector } from '../../store/hooks';
import { applyInProgress } from '../../store/slices/update';
import type { AppState } from '../../store/state';
import type { Action } from '../../store/types';
import { SceneSteps } from '../scene/scene';
import { ModalFrame } from './ModalFrame';
import { connectedNow } from './overlay-model';
import { UPDATE_STEPS, updatePanelModel, type UpdateButton, type UpdateVariant } from './update-panel-model';

const selectUpdate = (state: AppState) => state.update;

const BUTTONS: Readonly<Record<UpdateButton['kind'], { label: string; action: Action; tier: 'primary' | 'secondary' | 'tertiary' }>> = {
  install: { label: 'update.panel.install', action: { type: 'shell.confirmationAccepted' }, tier: 'primary' },
  cancel: { label: 'common.cancel', action: { type: 'shell.confirmationDismissed' }, tier: 'secondary' },
  apply: { label: 'update.action.apply', action: { type: 'update.applyRequested' }, tier: 'primary' },
  download: { label: 'update.action.download', action: { type: 'update.downloadRequested' }, tier: 'secondary' },
  quit: { label: 'update.action.quit', action: { type: 'shell.quitRequested' }, tier: 'secondary' },
  later: { label: 'update.action.later', action: { type: 'update.postponed' }, tier: 'tertiary' },
};

// The cancel button of the confirmation takes the first focus, else the apply button.
const focusedFirst = (kind: UpdateButton['kind'], variant: UpdateVariant) => (variant === 'confirm' ? kind === 'cancel' : kind === 'apply');

// Every dialog puts its key action last, at the right, and the ways out before it.
const inDialogOrder = (buttons: readonly UpdateButton[]) =>
  [...buttons].sort((a, b) => Number(BUTTONS[a.kind].tier === 'primary') - Number(BUTTONS[b.kind].tier === 'primary'));

/** The update panel: an offer, the mandatory-update gate, or the install confirmation. */
export function UpdatePanel({ variant }: { readonly variant: UpdateVariant }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const update = useSelector(selectUpdate);
  const connected = useSelector(connectedNow);
  const model = updatePanelModel(update, variant, connected);
  const running = applyInProgress(update);
  const progressRef = useRef<HTMLDivElement>(null);
  // Once the update starts running, the focus moves into the panel, where its progress is read out.
  useEffect(() => {
    if (running) progressRef.current?.focus();
  }, [running]);
  const escape =
    model.escape === 'dismiss'
      ? () => dispatch({ type: 'shell.confirmationDismissed' })
      : model.escape === 'postpone'
        ? () => dispatch({ type: 'update.postponed' })
        : undefined;
  const title = model.title.version ? t(model.title.key, { p1: model.title.version }) : t(model.title.key);
  return (
    <ModalFrame
      testId={variant === 'required' ? 'gate.update' : `update.${variant}`}
      kind={variant === 'required' ? 'gate' : 'dialog'}
      className="ov-update-panel"
      title={
        <span className="ov-update-panel__head">
          <BrandMark size={28} />
          <span className="ov-update-panel__brand">{t('update.panel.brand')}</span>
          <span className="ov-update-panel__title">{title}</span>
        </span>
      }
      message={model.body ? t(model.body) : undefined}
      onEscape={escape}
    >
      {model.versionLine && <p className="ov-update-panel__version">{t('update.targetVersion', { p1: model.versionLine })}</p>}
      <SceneSteps
        steps={UPDATE_STEPS.map((step) => ({ icon: step.icon, label: t(step.label) }))}
        active={model.activeStep}
        announce={model.announceStep}
      />
      {model.progress && (
        <div ref={progressRef} className="ov-update-panel__progress" tabIndex={-1} data-testid="update.progress">
          <ProgressBar fraction={model.progress.percent === null ? null : model.progress.percent / 100} label={t(model.progress.label)} />
          <div className="ov-update-panel__progress-text">
            <span>{t(model.progress.label)}</span>
            {model.progress.percent !== null && <span>{t('update.progress.percent', { p1: model.progress.percent })}</span>}
          </div>
          {model.progress.restart && <p className="ov-update-panel__restart">{t('update.panel.restart')}</p>}
        </div>
      )}
      {model.buttons.length > 0 && (
        <div className="ov-modal__actions">
          {inDialogOrder(model.buttons).map((button) => {
            const look = BUTTONS[button.kind];
            return (
              <Button
                key={button.kind}
                testId={`update.${button.kind}`}
                tier={look.tier}
                disabled={'enabled' in button ? !button.enabled : undefined}
                data-autofocus={focusedFirst(button.kind, variant) ? 'true' : undefined}
                onClick={() => dispatch(look.action)}
              >
                {t(look.label)}
              </Button>
            );
          })}
        </div>
      )}
    </ModalFrame>
  );
}
