import { applyInProgress, canApplyUpdate, LATEST_CHECK_FAILED, ROLLED_BACK, type UpdateSlice } from '../../store/slices/update';

export type UpdateVariant = 'offer' | 'required' | 'confirm';
export type ProgressStage = 'checking' | 'downloading' | 'applying';

export const STAGE_TEXTS: Readonly<Record<ProgressStage, string>> = {
  checking: 'update.progress.checkingLatest',
  downloading: 'update.progress.downloading',
  applying: 'update.progress.applying',
};

export const UPDATE_STEPS = [
  { key: 'download', label: 'update.status.downloading', icon: 'square.and.arrow.down' },
  { key: 'apply', label: 'update.status.applying', icon: 'shippingbox' },
  { key: 'verify', label: 'update.panel.verify', icon: 'checkmark' },
] as const;

export type UpdateButton =
  | { readonly kind: 'install'; readonly enabled: boolean }
  | { readonly kind: 'cancel' }
  | { readonly kind: 'apply'; readonly enabled: boolean }
  | { readonly kind: 'download' }
  | { readonly kind: 'quit' }
  | { readonly kind: 'later' };

export interface UpdatePanelModel {
  readonly title: { readonly key: string; readonly version: string | null };
  /** A line with the version when the title does not carry it. */
  readonly versionLine: string | null;
  /** Index into the steps, or null for none. */
  readonly activeStep: number | null;
  readonly announceStep: boolean;
  readonly body: string | null;
  readonly progress: { readonly percent: number | null; readonly label: string; readonly restart: boolean } | null;
  readonly buttons: readonly UpdateButton[];
  readonly escape: 'dismiss' | 'postpone' | 'ignore';
}

export function progressStage(u: UpdateSlice): ProgressStage {
  if (u.phase === 'checking' || (u.serviceApplyPending && (u.phase === 'applying' || u.phase === 'staged'))) return 'checking';
  if (u.phase === 'downloading' || (u.applyWhenStaged && u.phase === 'available')) return 'downloading';
  return 'applying';
}

const STAGE_STEP: Readonly<Record<ProgressStage, number | null>> = { checking: null, downloading: 0, applying: 1 };

function activeStep(u: UpdateSlice, variant: UpdateVariant, running: boolean): number | null {
  if (variant === 'confirm') return 1;
  if (u.safeErrorCode === LATEST_CHECK_FAILED) return null;
  if (running) return STAGE_STEP[progressStage(u)];
  if (u.phase === 'available' || u.phase === 'downloading') return 0;
  if (u.phase === 'staged') return 1;
  return null;
}

function body(u: UpdateSlice, variant: UpdateVariant, running: boolean, connected: boolean): string | null {
  if (variant === 'confirm') return 'update.panel.confirmDetail';
  if (u.safeErrorCode === ROLLED_BACK) return 'update.rolledBack';
  if (u.safeErrorCode === LATEST_CHECK_FAILED) return 'update.latestCheckFailed';
  if (variant === 'required' && !running) {
    return (u.selfApplyRefused || !canApplyUpdate(u)) && u.storeUrl ? 'update.mandatory.manualMessage' : 'update.mandatory.message';
  }
  if (u.mandatory && connected && !running) return 'update.banner.disconnectWarning';
  if (u.phase === 'staged' && !running) return 'update.status.staged';
  return null;
}

function buttons(u: UpdateSlice, variant: UpdateVariant, running: boolean): UpdateButton[] {
  const canApply = canApplyUpdate(u);
  if (variant === 'confirm') return running ? [] : [{ kind: 'install', enabled: canApply }, { kind: 'cancel' }];
  if (running && variant !== 'required') return [];
  const list: UpdateButton[] = [];
  if (!running && (variant !== 'required' || canApply)) list.push({ kind: 'apply', enabled: canApply });
  if (variant === 'required') {
    if (!canApply && u.storeUrl) list.push({ kind: 'download' });
    list.push({ kind: 'quit' });
  }
  if (variant === 'offer' && !u.mandatory) list.push({ kind: 'later' });
  return list;
}

/** What the update panel shows in one of its three variants. */
export function updatePanelModel(u: UpdateSlice, variant: UpdateVariant, connected: boolean): UpdatePanelModel {
  const running = applyInProgress(u);
  let title: UpdatePanelModel['title'];
  if (variant === 'confirm')
    title = u.version ? { key: 'update.panel.installVersion', version: u.version } : { key: 'update.confirm.title', version: null };
  else if (running) title = { key: STAGE_TEXTS[progressStage(u)], version: null };
  else if (variant === 'required') title = { key: 'update.mandatory.title', version: null };
  else title = u.version ? { key: 'update.targetVersion', version: u.version } : { key: 'update.available.title', version: null };
  const downloading = u.phase === 'downloading';
  const progress =
    variant !== 'confirm' && (running || downloading)
      ? {
          percent: downloading && u.percent !== null ? Math.round(u.percent) : null,
          label: running ? STAGE_TEXTS[progressStage(u)] : 'update.panel.package',
          restart: running && progressStage(u) === 'applying',
        }
      : null;
  return {
    title,
    versionLine: title.version === null && (running || variant === 'required') && u.version ? u.version : null,
    activeStep: activeStep(u, variant, running),
    announceStep: running || (downloading && variant !== 'confirm'),
    body: body(u, variant, running, connected),
    progress,
    buttons: buttons(u, variant, running),
    escape: variant === 'confirm' ? 'dismiss' : variant === 'offer' && !running && !u.mandatory ? 'postpone' : 'ignore',
  };
}
