import { gatePhase } from '../../store/slices/bootstrap';
import { isConnected, killSwitchBlocking } from '../../store/slices/connection';
import { offerVisible } from '../../store/slices/update';
import type { Confirmation } from '../../store/shell/notices';
import type { AppState } from '../../store/state';

export type Gate =
  | { readonly kind: 'maintenance'; readonly message: string | null }
  | { readonly kind: 'updateRequired' }
  | { readonly kind: 'networkBlocked' };

export type Dialog =
  | { readonly kind: 'confirmation'; readonly confirmation: Confirmation }
  | { readonly kind: 'updateConfirm' }
  | { readonly kind: 'reconnect'; readonly currentId: string; readonly targetId: string }
  | { readonly kind: 'updateOffer' };

export interface Overlays {
  readonly gate: Gate | null;
  readonly dialog: Dialog | null;
}

const NONE: Overlays = { gate: null, dialog: null };

function dialogOf(state: AppState): Dialog | null {
  const confirmation = state.shell.confirmation;
  if (confirmation)
    return confirmation.confirm.type === 'update.applyConfirmed' ? { kind: 'updateConfirm' } : { kind: 'confirmation', confirmation };
  const reconnect = state.connection.pendingReconnect;
  if (reconnect) return { kind: 'reconnect', currentId: reconnect.currentLocationId, targetId: reconnect.targetLocationId };
  return null;
}

function gateOf(state: AppState, dialog: Dialog | null): Gate | null {
  const phase = gatePhase(state);
  // The mandatory-update gate steps aside while a question is open, so that the question can be answered.
  if (phase?.kind === 'mandatoryUpdate') return dialog ? null : { kind: 'updateRequired' };
  if (phase?.kind === 'maintenance') return { kind: 'maintenance', message: state.bootstrap.maintenance?.message ?? null };
  if (killSwitchBlocking(state.connection)) return { kind: 'networkBlocked' };
  return null;
}

/** The gate and the dialog laid over the main screens, recomputed from the state; the dialog sits on top. */
export function overlays(state: AppState): Overlays {
  const dialog = dialogOf(state);
  const gate = gateOf(state, dialog);
  if (dialog) return { gate, dialog };
  if (!gate && offerVisible(state.update)) return { gate: null, dialog: { kind: 'updateOffer' } };
  return gate ? { gate, dialog: null } : NONE;
}

export const connectedNow = (state: AppState) => isConnected(state.connection);
