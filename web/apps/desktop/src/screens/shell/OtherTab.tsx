import { SignInInvitation } from '../../design';
import { useTranslate } from '../../i18n';
import type { Tab } from '../../store/shell/routes';
import { useDispatch, useSelector } from '../../store/hooks';
import type { AppState } from '../../store/state';
import { TAB_LOOKS } from './Navigation';
import { Placeholder, ScreenFrame } from './ScreenFrame';

const INVITATIONS: Partial<Record<Tab, string>> = { locations: 'Locations', devices: 'Devices', support: 'Support' };
export const selectGuest = (state: AppState) => !state.session.isAuthenticated && state.auth.access === 'guest';

/** The locations, devices and support tabs: a guest is invited to sign in; their own screens fill the frame. */
export function OtherTab({ tab }: { readonly tab: Tab }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const guest = useSelector(selectGuest);
  const surface = INVITATIONS[tab];
  return (
    <ScreenFrame testId={tab} title={t(TAB_LOOKS[tab].title)}>
      {guest && surface ? (
        <GuestInvitation surface={surface} onSignIn={() => dispatch({ type: 'auth.signInPresented' })} />
      ) : (
        <Placeholder />
      )}
    </ScreenFrame>
  );
}

export function GuestInvitation({ surface, onSignIn }: { readonly surface: string; readonly onSignIn: () => void }) {
  const t = useTranslate();
  return (
    <SignInInvitation
      testId={`invitation.${surface.toLowerCase()}`}
      title={t(`auth.invitation${surface}Title`)}
      detail={t(`auth.invitation${surface}Detail`)}
      actionLabel={t('auth.signIn')}
      onAction={onSignIn}
    />
  );
}
