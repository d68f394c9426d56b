import { createContext, useContext, useRef, useState } from 'react';
import { BrandMark, Button, Icon, SecretField, TextField, type SecretFieldHandle } from '../../design';
import { useTranslate } from '../../i18n';
import { useDispatch, useSelector } from '../../store/hooks';
import { handOverSecret } from '../../store/secret-channel';
import type { AuthStep } from '../../store/slices/auth';
import type { AppState } from '../../store/state';
import { webSignInActive } from '../../store/web-sign-in';
import { DeviceRevokedNotice, FailureNotice, useBlockSeconds, WebFailureNotice } from './AuthNotices';
import { DeviceCodeScreen, GuestChoice, WebPendingScreen } from './WebAndDevice';

const selectAuth = (state: AppState) => state.auth;
const selectInFlight = (state: AppState) => state.session.signInInFlight;
const selectWebActive = (state: AppState) => webSignInActive(state.session.web);

type StepKind = AuthStep['kind'];

/** The address typed on one step is still there on the next (sign-in, sign-up, reset): only the screen keeps it. */
const EmailDraft = createContext<readonly [string, (email: string) => void]>(['', () => {}]);

function useStepChange() {
  const dispatch = useDispatch();
  return (kind: Exclude<StepKind, 'checkMail'>) => dispatch({ type: 'auth.stepChanged', step: { kind } });
}

/** The e-mail and password form of the sign-in and sign-up steps: the password leaves its field here, once,
 *  into the secret channel, and the action names only its ticket. */
function PasswordForm({ intent, now }: { readonly intent: 'signIn' | 'signUp'; readonly now: () => number }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const auth = useSelector(selectAuth);
  const inFlight = useSelector(selectInFlight);
  const toStep = useStepChange();
  const [email, setEmail] = useContext(EmailDraft);
  const password = useRef<SecretFieldHandle>(null);
  const blocked = useBlockSeconds(auth.failure, now) > 0;
  const busy = auth.isBusy || inFlight;
  const submit = () => {
    if (busy || blocked || email.trim() === '') return;
    const ticket = handOverSecret(password.current?.take() ?? '');
    dispatch({ type: 'auth.submitted', intent, email, password: ticket });
  };
  return (
    <form
      className="ov-auth__form"
      data-testid={`auth.${intent}.form`}
      onSubmit={(event) => {
        event.preventDefault();
        submit();
      }}
    >
      <TextField
        testId="auth.email"
        label={t('auth.emailLabel')}
        type="email"
        autoComplete="username"
        value={email}
        onChange={setEmail}
        disabled={busy}
      />
      <SecretField
        ref={password}
        testId="auth.password"
        label={t('auth.passwordLabel')}
        autoComplete={intent === 'signUp' ? 'new-password' : 'current-password'}
        onSubmit={submit}
        disabled={busy}
      />
      {intent === 'signIn' && (
        <button type="button" className="ov-auth__link" data-testid="auth.forgotPassword" disabled={busy} onClick={() => toStep('reset')}>
          {t('auth.forgotPassword')}
        </button>
      )}
      <Button testId="auth.submit" type="submit" block disabled={busy || blocked || email.trim() === ''}>
        {t(intent === 'signUp' ? 'auth.signUpAction' : 'auth.signIn')}
      </Button>
    </form>
  );
}

function SignInStep({ now }: { readonly now: () => number }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const auth = useSelector(selectAuth);
  const inFlight = useSelector(selectInFlight);
  const toStep = useStepChange();
  const busy = auth.isBusy || inFlight;
  return (
    <div className="ov-auth__step" data-testid="auth.signIn">
      <h1 id="auth.title" className="ov-auth__title">
        {t('auth.title')}
      </h1>
      <p className="ov-auth__detail">{t('auth.entryDetailWindows')}</p>
      <DeviceRevokedNotice />
      <FailureNotice now={now} />
      <WebFailureNotice />
      <Button testId="auth.web" icon="globe" block disabled={busy} onClick={() => dispatch({ type: 'session.webSignInRequested' })}>
        {t('auth.webSignInWindows')}
      </Button>
      <p className="ov-auth__note">{t('auth.webHintWindows')}</p>
      <div className="ov-auth__divider" role="separator">
        <span>{t('auth.emailAlternativeWindows')}</span>
      </div>
      <PasswordForm intent="signIn" now={now} />
      <div className="ov-auth__links">
        <Button testId="auth.toSignInCode" tier="tertiary" disabled={busy} onClick={() => toStep('signInCode')}>
          {t('auth.signInCodeTitle')}
        </Button>
        <Button testId="auth.toSignUp" tier="tertiary" disabled={busy} onClick={() => toStep('signUp')}>
          {t('auth.signUpAction')}
        </Button>
      </div>
      <GuestChoice busy={busy} />
    </div>
  );
}

function SignUpStep({ now }: { readonly now: () => number }) {
  const t = useTranslate();
  const auth = useSelector(selectAuth);
  const toStep = useStepChange();
  return (
    <div className="ov-auth__step" data-testid="auth.signUp">
      <h1 id="auth.title" className="ov-auth__title">
        {t('auth.signUpTitle')}
      </h1>
      <p className="ov-auth__detail">{t('auth.signUpDetail')}</p>
      <FailureNotice now={now} />
      <PasswordForm intent="signUp" now={now} />
      <p className="ov-auth__note">
        {t('auth.haveAccountPrompt')}{' '}
        <button type="button" className="ov-auth__link" data-testid="auth.toSignIn" disabled={auth.isBusy} onClick={() => toStep('signIn')}>
          {t('auth.haveAccountAction')}
        </button>
      </p>
    </div>
  );
}

interface SingleFieldStepProps {
  readonly testId: string;
  readonly title: string;
  readonly detail: string;
  readonly field: { readonly label: string; readonly type?: 'email'; readonly autoComplete: string };
  readonly submitLabel: string;
  readonly backLabel: string;
  readonly busy: boolean;
  readonly onSubmit: (value: string) => void;
  readonly now: () => number;
  /** A value kept outside the step; the step keeps its own without one. */
  readonly draft?: readonly [string, (value: string) => void];
}

/** A step of one field: its title and detail, the failure, the field with its submit, and the way back to sign-in. */
function SingleFieldStep({ testId, title, detail, field, submitLabel, backLabel, busy, onSubmit, now, draft }: SingleFieldStepProps) {
  const t = useTranslate();
  const toStep = useStepChange();
  const own = useState('');
  const [value, setValue] = draft ?? own;
  const submit = () => {
    if (!busy && value.trim() !== '') onSubmit(value.trim());
  };
  return (
    <div className="ov-auth__step" data-testid={testId}>
      <h1 id="auth.title" className="ov-auth__title">
        {title}
      </h1>
      <p className="ov-auth__detail">{detail}</p>
      <FailureNotice now={now} />
      <form
        className="ov-auth__form"
        onSubmit={(event) => {
          event.preventDefault();
          submit();
        }}
      >
        <TextField
          testId={`${testId}.field`}
          label={field.label}
          type={field.type}
          autoComplete={field.autoComplete}
          value={value}
          onChange={setValue}
          disabled={busy}
        />
        <Button testId={`${testId}.submit`} type="submit" block disabled={busy || value.trim() === ''}>
          {submitLabel}
        </Button>
      </form>
      <button type="button" className="ov-auth__link" data-testid="auth.toSignIn" onClick={() => toStep('signIn')}>
        {t(backLabel)}
      </button>
    </div>
  );
}

function SignInCodeStep({ now }: { readonly now: () => number }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const auth = useSelector(selectAuth);
  const inFlight = useSelector(selectInFlight);
  return (
    <SingleFieldStep
      testId="auth.signInCode"
      title={t('auth.signInCodeTitle')}
      detail={t('auth.signInCodeDetail')}
      field={{ label: t('auth.signInCodeLabel'), autoComplete: 'one-time-code' }}
      submitLabel={t('auth.signInCodeAction')}
      backLabel="auth.signInPasswordLink"
      busy={auth.isBusy || inFlight}
      onSubmit={(code) => dispatch({ type: 'session.activationSubmitted', code })}
      now={now}
    />
  );
}

function CheckMailStep({ email, now }: { readonly email: string; readonly now: () => number }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const auth = useSelector(selectAuth);
  const toStep = useStepChange();
  return (
    <div className="ov-auth__step" data-testid="auth.checkMail">
      <Icon name="envelope" size={32} />
      <h1 id="auth.title" className="ov-auth__title">
        {t('auth.checkMailTitle')}
      </h1>
      <p className="ov-auth__detail">{t('auth.checkMailDetail', { p1: email })}</p>
      <FailureNotice now={now} />
      <Button testId="auth.checkMail.toSignIn" block onClick={() => toStep('signIn')}>
        {t('auth.checkMailToSignIn')}
      </Button>
      <Button
        testId="auth.checkMail.resend"
        tier="tertiary"
        disabled={auth.isBusy}
        onClick={() => dispatch({ type: 'auth.resendRequested', email })}
      >
        {t('auth.checkMailResend')}
      </Button>
    </div>
  );
}

function ResetStep({ now }: { readonly now: () => number }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const auth = useSelector(selectAuth);
  const draft = useContext(EmailDraft);
  return (
    <SingleFieldStep
      testId="auth.reset"
      title={t('auth.resetTitle')}
      detail={t('auth.resetDetail')}
      field={{ label: t('auth.emailLabel'), type: 'email', autoComplete: 'username' }}
      submitLabel={t('auth.resetAction')}
      backLabel="auth.signIn"
      busy={auth.isBusy}
      onSubmit={(email) => dispatch({ type: 'auth.resetRequested', email })}
      now={now}
      draft={draft}
    />
  );
}

function ResetSentStep() {
  const t = useTranslate();
  const toStep = useStepChange();
  return (
    <div className="ov-auth__step" data-testid="auth.resetSent">
      <Icon name="envelope" size={32} />
      <h1 id="auth.title" className="ov-auth__title">
        {t('auth.resetSentTitle')}
      </h1>
      <p className="ov-auth__detail">{t('auth.resetSentDetail')}</p>
      <Button testId="auth.resetSent.toSignIn" block onClick={() => toStep('signIn')}>
        {t('auth.signIn')}
      </Button>
    </div>
  );
}

function CurrentStep({ step, now }: { readonly step: AuthStep; readonly now: () => number }) {
  switch (step.kind) {
    case 'signUp':
      return <SignUpStep now={now} />;
    case 'signInCode':
      return <SignInCodeStep now={now} />;
    case 'checkMail':
      return <CheckMailStep email={step.email} now={now} />;
    case 'reset':
      return <ResetStep now={now} />;
    case 'resetSent':
      return <ResetSentStep />;
    default:
      return <SignInStep now={now} />;
  }
}

/** The sign-in gate that covers the window while the interface waits for an account. */
export function SignInScreen({ now = Date.now }: { readonly now?: () => number }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const auth = useSelector(selectAuth);
  const web = useSelector(selectWebActive);
  const fromGuest = auth.guestChosen && auth.presented;
  const entry = web || auth.step.kind === 'signIn';
  const email = useState('');
  const back = () => {
    if (web) dispatch({ type: 'session.signInCancelRequested' });
    dispatch({ type: 'auth.left' });
  };
  return (
    <section className="ov-auth" data-testid="auth" data-step={web ? 'web' : auth.step.kind} aria-labelledby="auth.title">
      <div className="ov-auth__card">
        {fromGuest && (
          <button type="button" className="ov-auth__back" data-testid="auth.back" onClick={back}>
            <Icon name="chevron.backward" /> {t('auth.back')}
          </button>
        )}
        <div className="ov-auth__brand">
          <BrandMark size={entry ? 36 : 56} />
          {entry && <span>{t('app.name')}</span>}
        </div>
        <EmailDraft.Provider value={email}>
          {web ? <WebPendingScreen now={now} /> : auth.supported ? <CurrentStep step={auth.step} now={now} /> : <DeviceCodeScreen />}
        </EmailDraft.Provider>
      </div>
    </section>
  );
}
