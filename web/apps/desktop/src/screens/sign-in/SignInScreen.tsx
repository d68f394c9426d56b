import { useRef, useState } from 'react';
import { BrandMark, Button, InlineError, SecretField, TextField, type SecretFieldHandle } from '../../design';
import { useHost } from '../../host/provider';
import { useTranslate } from '../../i18n';
import { camelCaseKey } from '../../i18n/lookup';
import { submitPassword } from '../../store/password-sign-in';
import { useDispatch, useSelector } from '../../store/hooks';
import { FAILURE_KEYS } from '../../store/slices/auth';
import type { AppState } from '../../store/state';

const selectAuth = (state: AppState) => state.auth;
const selectInFlight = (state: AppState) => state.session.signInInFlight;

/** The sign-in gate that covers the window while the interface waits for an account. */
export function SignInScreen() {
  const t = useTranslate();
  const host = useHost();
  const dispatch = useDispatch();
  const auth = useSelector(selectAuth);
  const inFlight = useSelector(selectInFlight);
  const [email, setEmail] = useState('');
  const password = useRef<SecretFieldHandle>(null);
  const busy = auth.isBusy || inFlight;
  const intent = auth.step.kind === 'signUp' ? 'signUp' : 'signIn';

  const submit = () => {
    if (busy || email.trim() === '') return;
    // The password leaves its field here, once, and goes nowhere but the host's secret-bearing command.
    const secret = password.current?.take() ?? '';
    void submitPassword(host, dispatch, Date.now, { intent, email, password: secret });
  };
  const toStep = (kind: 'signIn' | 'signUp') => dispatch({ type: 'auth.stepChanged', step: { kind } });

  return (
    <section className="ov-auth" data-testid="auth" data-step={auth.step.kind} aria-labelledby="auth.title">
      <div className="ov-auth__card">
        <div className="ov-auth__brand">
          <BrandMark size={36} />
          <span>{t('app.name')}</span>
        </div>
        <h1 id="auth.title" className="ov-auth__title">
          {t(intent === 'signUp' ? 'auth.signUpTitle' : 'auth.title')}
        </h1>
        <p className="ov-auth__detail">{t(intent === 'signUp' ? 'auth.signUpDetail' : 'auth.entryDetailWindows')}</p>
        {auth.failure && <InlineError testId="auth.failure">{t(camelCaseKey(FAILURE_KEYS[auth.failure.kind]))}</InlineError>}
        <form
          className="ov-auth__form"
          data-testid={`auth.${intent}`}
          onSubmit={(event) => {
            event.preventDefault();
            submit();
          }}
        >
          <TextField testId="auth.email" label={t('auth.emailLabel')} type="email" autoComplete="username" value={email} onChange={setEmail} disabled={busy} />
          <SecretField ref={password} testId="auth.password" label={t('auth.passwordLabel')} autoComplete={intent === 'signUp' ? 'new-password' : 'current-password'} onSubmit={submit} disabled={busy} />
          <Button testId="auth.submit" type="submit" block disabled={busy || email.trim() === ''}>
            {t(intent === 'signUp' ? 'auth.signUpAction' : 'auth.signIn')}
          </Button>
        </form>
        <div className="ov-auth__links">
          {intent === 'signIn' ? (
            <Button testId="auth.toSignUp" tier="tertiary" disabled={busy} onClick={() => toStep('signUp')}>
              {t('auth.signUpAction')}
            </Button>
          ) : (
            <Button testId="auth.toSignIn" tier="tertiary" disabled={busy} onClick={() => toStep('signIn')}>
              {t('auth.haveAccountAction')}
            </Button>
          )}
          <Button testId="auth.guest" tier="secondary" block disabled={busy} onClick={() => dispatch({ type: 'auth.guestChosen' })}>
            {t('auth.continueAsGuest')}
          </Button>
          <p className="ov-auth__note">{t('auth.guestNote')}</p>
        </div>
      </div>
    </section>
  );
}
