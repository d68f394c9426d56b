import { useEffect, useState, type ReactNode } from 'react';
import { LaunchReveal, launchRevealSeen } from '../../design';
import { useI18n } from '../../i18n';
import { useSelector } from '../../store/hooks';
import type { AppState } from '../../store/state';

const selectVisible = (state: AppState) => state.shell.windowVisible;
const selectStartFailed = (state: AppState) => state.bootstrap.phase.kind === 'error';

/** The launch reveal over the shell: once per start, as soon as the window shows; a failed start ends it at once. */
export function useLaunchCover(enabled: boolean): { readonly covering: boolean; readonly cover: ReactNode } {
  const i18n = useI18n();
  const visible = useSelector(selectVisible) && !document.hidden;
  const failed = useSelector(selectStartFailed);
  const [stage, setStage] = useState<'waiting' | 'playing' | 'done'>(() => (enabled && !launchRevealSeen() ? 'waiting' : 'done'));
  useEffect(() => {
    if (stage === 'done') return;
    if (failed) setStage('done');
    // Seen meanwhile (another start's page), it does not play again.
    else if (stage === 'waiting' && visible) setStage(launchRevealSeen() ? 'done' : 'playing');
  }, [stage, visible, failed]);
  const covering = stage === 'playing';
  const cover = covering ? (
    <LaunchReveal tagline={i18n.has('brand.tagline') ? i18n.t('brand.tagline') : undefined} onDone={() => setStage('done')} />
  ) : null;
  return { covering, cover };
}
