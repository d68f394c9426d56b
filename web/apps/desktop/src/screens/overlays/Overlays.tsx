import { lazy, Suspense } from 'react';
import { useSelector } from '../../store/hooks';
import { ConfirmationDialog, ReconnectDialog } from './Dialogs';
import { MaintenanceGate, NetworkBlockedGate } from './Gates';
import { overlays, type Dialog, type Gate } from './overlay-model';
import type { UpdateVariant } from './update-panel-model';
import './overlays.css';

// An update is offered rarely: its panel (with the scene's step list) loads when it is first shown.
const LazyUpdatePanel = lazy(() => import('./UpdatePanel').then((module) => ({ default: module.UpdatePanel })));

function UpdatePanel({ variant }: { readonly variant: UpdateVariant }) {
  return (
    <Suspense fallback={null}>
      <LazyUpdatePanel variant={variant} />
    </Suspense>
  );
}

function GateView({ gate }: { readonly gate: Gate }) {
  if (gate.kind === 'maintenance') return <MaintenanceGate message={gate.message} />;
  if (gate.kind === 'updateRequired') return <UpdatePanel variant="required" />;
  return <NetworkBlockedGate />;
}

function DialogView({ dialog }: { readonly dialog: Dialog }) {
  if (dialog.kind === 'confirmation') return <ConfirmationDialog confirmation={dialog.confirmation} />;
  if (dialog.kind === 'reconnect') return <ReconnectDialog currentId={dialog.currentId} targetId={dialog.targetId} />;
  return <UpdatePanel variant={dialog.kind === 'updateConfirm' ? 'confirm' : 'offer'} />;
}

/** The gate and the dialog over the main screens; the dialog, opened later, is the top layer. */
export function Overlays() {
  const { gate, dialog } = useSelector(overlays);
  return (
    <>
      {gate && <GateView key={gate.kind} gate={gate} />}
      {dialog && <DialogView key={dialog.kind} dialog={dialog} />}
    </>
  );
}
