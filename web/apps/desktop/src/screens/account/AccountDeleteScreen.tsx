import { Button, Glass, InlineError, AdvisoryNotice } from '../../design';
import { useTranslate } from '../../i18n';
import { useDispatch, useSelector } from '../../store/hooks';
import { canDeleteAccount } from '../../store/slices/account-delete';
import type { AppState } from '../../store/state';
import { GuestInvitation, selectGuest } from '../shell/OtherTab';
import { ScreenFrame } from '../shell/ScreenFrame';
import { useErrorText } from '../shell/use-error-text';
import './account.css';

const CONSEQUENCES = [
  'account.delete_consequence_devices',
  'account.delete_consequence_connections',
  'account.delete_consequence_plan',
  'account.delete_consequence_signed_out',
] as const;

const selectDeletion = (state: AppState) => state.accountDelete;
const selectSignedIn = (state: AppState) => state.session.isAuthenticated;

/** Deleting the account: what it takes away, and the button that asks for a confirmation first. */
export function AccountDeleteScreen({ onBack }: { readonly onBack: () => void }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const guest = useSelector(selectGuest);
  const deletion = useSelector(selectDeletion);
  const signedIn = useSelector(selectSignedIn);
  const words = useErrorText();
  return (
    <ScreenFrame testId="settings.accountDelete" title={t('account.deleteTitle')} onBack={onBack}>
      {guest ? (
        <GuestInvitation surface="Account" onSignIn={() => dispatch({ type: 'auth.signInPresented' })} />
      ) : (
        <div className="scene-page ov-account">
          <p className="ov-account__lead">{t('account.deleteHeroDetail')}</p>
          {!deletion.supported && <AdvisoryNotice tone="warning">{t('account.deleteSupportHint')}</AdvisoryNotice>}
          {deletion.failure && (
            <InlineError testId="accountDelete.failure">
              {deletion.failure.safeCode === 'E_FORBIDDEN' ? t('account.deleteReauthorize') : words(deletion.failure)}
            </InlineError>
          )}
          <Glass as="section" className="ov-account__card" radius={20}>
            <h2 className="ov-account__heading">{t('account.deleteWhatHappens')}</h2>
            <ul className="ov-account__consequences">
              {CONSEQUENCES.map((key) => (
                <li key={key}>{t(key)}</li>
              ))}
            </ul>
          </Glass>
          <Glass as="section" className="ov-account__card" radius={20}>
            <h2 className="ov-account__heading">{t('account.deleteNotInstantTitle')}</h2>
            <p>{t('account.deleteNotInstantDetail')}</p>
          </Glass>
          <Button
            testId="accountDelete.delete"
            tier="tertiary"
            emphasis="danger"
            block
            disabled={!canDeleteAccount(deletion, signedIn)}
            onClick={() => dispatch({ type: 'accountDelete.requested' })}
          >
            {deletion.isDeleting ? t('account.deleteConfirmAction') : t('account.deleteAction')}
          </Button>
          <p className="ov-account__hint">{t('account.deleteSupportHint')}</p>
        </div>
      )}
    </ScreenFrame>
  );
}
