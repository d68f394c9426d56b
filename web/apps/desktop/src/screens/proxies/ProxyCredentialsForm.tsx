import { useRef } from 'react';
import { Button, SecretField, TextField, type SecretFieldHandle } from '../../design';
import { useHost } from '../../host/provider';
import { useTranslate } from '../../i18n';
import { toAppError } from '../../store/app-error';
import { useDispatch } from '../../store/hooks';
import type { ProxyCredentialsForm as Form } from '../../store/slices/proxies';
import { useErrorText } from '../shell/use-error-text';

/**
 * The proxy's new user name and password. The password never enters the store: it is taken out of its field
 * (which clears it) and handed once to the secret-bearing host command.
 */
export function ProxyCredentialsForm({ form }: { readonly form: Form }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const host = useHost();
  const password = useRef<SecretFieldHandle>(null);
  const words = useErrorText();

  const save = async () => {
    if (form.saving) return;
    const secret = password.current?.take() ?? '';
    const username = form.username;
    dispatch({ type: 'proxy.credentialsSubmitted' });
    try {
      await host.proxyCredentials({
        proxyId: form.proxyId,
        ...(username !== '' ? { username } : {}),
        ...(secret !== '' ? { password: secret } : {}),
      });
      dispatch({ type: 'proxy.credentialsClosed' });
      dispatch({ type: 'proxy.selected', proxyId: form.proxyId });
    } catch (error) {
      dispatch({ type: 'proxy.credentialsFailed', error: toAppError(error) });
    }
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
        onSubmit={() => void save()}
      />
      <div className="ov-proxy__actions">
        <Button testId="proxy.credentials.cancel" tier="secondary" onClick={() => dispatch({ type: 'proxy.credentialsClosed' })}>
          {t('common.cancel')}
        </Button>
        <Button testId="proxy.credentials.save" disabled={form.saving} onClick={() => void save()}>
          {t('common.save')}
        </Button>
      </div>
    </div>
  );
}
