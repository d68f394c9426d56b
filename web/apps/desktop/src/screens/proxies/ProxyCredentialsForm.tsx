import { useRef } from 'react';
import { Button, SecretField, TextField, type SecretFieldHandle } from '../../design';
import { useTranslate } from '../../i18n';
import { useDispatch } from '../../store/hooks';
import { handOverSecret } from '../../store/secret-channel';
import type { ProxyCredentialsForm as Form } from '../../store/slices/proxies';
import { useErrorText } from '../shell/use-error-text';

/**
 * The proxy's new user name and password. The password never enters the store: it is taken out of its field
 * (which clears it) into the secret channel, and the action names only its ticket.
 */
export function ProxyCredentialsForm({ form }: { readonly form: Form }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const password = useRef<SecretFieldHandle>(null);
  const words = useErrorText();

  const save = () => {
    if (form.saving) return;
    dispatch({ type: 'proxy.credentialsSubmitted', password: handOverSecret(password.current?.take() ?? '') });
  };

  return (
    <div className="ov-proxy__credentials" data-testid="proxy.credentials">
      <TextField
        testId="proxy.credentials.username"
        label={t('proxy.detail.credentials')}
        value={form.username}
        autoComplete="off"
        onChange={(username) => dispatch({ type: 'proxy.credentialsUsernameChanged', username })}
      />
      <SecretField
        ref={password}
        testId="proxy.credentials.password"
        label={t('auth.passwordLabel')}
        autoComplete="new-password"
        error={form.error ? words(form.error) : undefined}
        onSubmit={save}
      />
      <div className="ov-proxy__actions">
        <Button testId="proxy.credentials.cancel" tier="secondary" onClick={() => dispatch({ type: 'proxy.credentialsClosed' })}>
          {t('common.cancel')}
        </Button>
        <Button testId="proxy.credentials.save" disabled={form.saving} onClick={save}>
          {t('common.save')}
        </Button>
      </div>
    </div>
  );
}
