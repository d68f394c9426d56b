import { Button, Spinner } from '../../design';
import { useTranslate } from '../../i18n';
import { useDispatch, useSelector } from '../../store/hooks';
import { applyInProgress, updateAvailable, type UpdateSlice } from '../../store/slices/update';
import type { AppState } from '../../store/state';

const REASON_TEXTS: Readonly<Record<string, string>> = {
  repo_source: 'update.status.repoSource',
  repo_cache: 'update.status.repoCache',
  repo_refresh: 'update.status.repoRefresh',
  repo_candidate: 'update.status.repoCandidate',
};

/** The status line of the update card: a key, or the available version after its title. */
export function updateStatusLine(u: UpdateSlice): { key: string; version?: string } | null {
  if (u.manualCheck === 'checking') return { key: 'update.status.checking' };
  if (u.manualCheck === 'failed' || u.phase === 'checkFailed')
    return { key: (u.safeErrorCode && REASON_TEXTS[u.safeErrorCode]) || 'update.status.checkFailed' };
  if (updateAvailable(u) && u.version) return { key: 'update.available.title', version: u.version };
  if (u.manualCheck === 'upToDate') return { key: 'update.status.upToDate' };
  return null;
}

const selectUpdate = (state: AppState) => state.update;
const selectVersion = (state: AppState) => state.settings.appVersion;

export function UpdateCard() {
  const t = useTranslate();
  const dispatch = useDispatch();
  const update = useSelector(selectUpdate);
  const version = useSelector(selectVersion);
  const checking = update.manualCheck === 'checking';
  const line = updateStatusLine(update);
  return (
    <div className="ov-hub__updates" data-testid="settings.about.updates">
      <div className="ov-hub__version">
        <span>{t('settings.hub.versionLabel')}</span>
        <span className="ov-text-mono">{version ?? '—'}</span>
      </div>
      <Button
        testId="settings.about.check"
        tier="secondary"
        disabled={checking || applyInProgress(update)}
        onClick={() => dispatch({ type: 'update.manualCheckRequested' })}
      >
        {checking && <Spinner size="small" />} {t(checking ? 'update.action.checking' : 'update.action.check')}
      </Button>
      <p className="ov-hub__update-status" role="status" data-testid="settings.about.status">
        {line ? (line.version ? `${t(line.key)}: ${line.version}` : t(line.key)) : ''}
      </p>
    </div>
  );
}
