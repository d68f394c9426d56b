import { Button, InlineError, Spinner } from '../../design';
import { useI18n, useTranslate } from '../../i18n';
import { errorText } from '../../store/app-error';
import { useDispatch, useSelector } from '../../store/hooks';
import type { AppState } from '../../store/state';

const selectFailure = (state: AppState) => (state.bootstrap.phase.kind === 'error' ? state.bootstrap.phase.failure : null);

/** What the window shows until the start-up has completed. */
export function StartupGate() {
  const t = useTranslate();
  const i18n = useI18n();
  const dispatch = useDispatch();
  const failure = useSelector(selectFailure);
  return (
    <div className="ov-startup" data-testid="bootstrap" role="alertdialog" aria-modal="true" aria-label={t('app.name')}>
      <div className="ov-startup__name">{t('app.name')}</div>
      {failure ? (
        <div className="ov-startup__failure">
          <InlineError testId="bootstrap.error">{errorText(failure, i18n.locale, i18n)}</InlineError>
          <Button testId="bootstrap.retry" data-autofocus="true" onClick={() => dispatch({ type: 'bootstrap.retryRequested' })}>
            {t('common.retry')}
          </Button>
        </div>
      ) : (
        <Spinner label={t('app.tagline')} />
      )}
    </div>
  );
}
