import { useImperativeHandle, useRef, useState, type ReactNode, type Ref } from 'react';
import { AdvisoryNotice, Button, Segmented, SecretField, type SecretFieldHandle } from '../../design';
import { useI18n, useTranslate } from '../../i18n';
import { useDispatch } from '../../store/hooks';
import type { Credential } from '../../store/pending-credential';
import { awaitReply } from '../../store/secret-channel';
import type { KeyFileReply } from '../../store/slices/own-servers';
import { classifyKeyText, type KeyText } from './ssh-key';
import { failureText } from './texts';

export type AccessMethod = 'password' | 'key';

/** What the owner of the entry may do; the secret itself never reaches the owner's state. */
export interface CredentialHandle {
  /** The credential once, or nothing while it is incomplete; a key is forgotten once taken. */
  take(): Credential | null;
  touched(): boolean;
  demand(): void;
  clear(): void;
  focus(): void;
}

interface LoadedKey {
  readonly text: string;
  readonly source: string | null;
  readonly info: Extract<KeyText, { kind: 'private' }>;
}

export interface CredentialEntryProps {
  readonly ref?: Ref<CredentialHandle>;
  readonly testId: string;
  readonly initialMethod?: AccessMethod;
  readonly disabled?: boolean;
  readonly invalid?: boolean;
  readonly onSubmit?: () => void;
  readonly leading?: ReactNode;
  /** Told when something was typed or chosen, so the owner can drop what it kept before. */
  readonly onEdited?: () => void;
}

const ALERTS: Readonly<Record<string, string>> = {
  public: 'serverDeploy.credential.public',
  putty: 'serverDeploy.credential.putty',
  none: 'serverDeploy.credential.unknown',
};

export function CredentialEntry({
  ref,
  testId,
  initialMethod = 'password',
  disabled,
  invalid,
  onSubmit,
  leading,
  onEdited,
}: CredentialEntryProps) {
  const t = useTranslate();
  const i18n = useI18n();
  const dispatch = useDispatch();
  const [method, setMethod] = useState<AccessMethod>(initialMethod);
  const [key, setKey] = useState<LoadedKey | null>(null);
  const [alert, setAlert] = useState<string | null>(null);
  const [pasteText, setPasteText] = useState('');
  const password = useRef<SecretFieldHandle>(null);
  const passphrase = useRef<SecretFieldHandle>(null);
  const paste = useRef<HTMLTextAreaElement>(null);
  const edited = useRef(false);

  const markEdited = () => {
    edited.current = true;
    onEdited?.();
  };

  const load = (text: string, source: string | null) => {
    const info = classifyKeyText(text);
    setPasteText('');
    if (info.kind !== 'private') {
      setKey(null);
      setAlert(ALERTS[info.kind]!);
      return;
    }
    setAlert(null);
    setKey({ text: info.secret, source, info });
    markEdited();
  };

  const clearAll = () => {
    password.current?.clear();
    passphrase.current?.clear();
    setKey(null);
    setPasteText('');
    setAlert(null);
    edited.current = false;
  };

  const needsPassphrase = key !== null && (key.info.encrypted || key.info.algorithm === null);

  useImperativeHandle(ref, () => ({
    take() {
      if (method === 'password') {
        if (!password.current?.filled()) return null;
        const secret = password.current.take();
        edited.current = false;
        return { secret, passphrase: '' };
      }
      if (!key) return null;
      if (key.info.encrypted && !passphrase.current?.filled()) return null;
      const phrase = passphrase.current?.take() ?? '';
      setKey(null);
      edited.current = false;
      return { secret: key.text, passphrase: phrase };
    },
    touched: () => edited.current || !!password.current?.filled() || key !== null,
    demand() {
      if (method === 'password') {
        setAlert('serverDeploy.credential.passwordRequired');
        password.current?.focus();
      } else if (!key) {
        setAlert('serverDeploy.credential.keyRequired');
        paste.current?.focus();
      } else {
        setAlert('serverDeploy.credential.passphraseRequired');
        passphrase.current?.focus();
      }
    },
    clear: clearAll,
    focus: () => (method === 'password' ? password.current?.focus() : paste.current?.focus()),
  }));

  const pickFile = async () => {
    // The key comes back by reply, straight into this entry: it never passes through an action or the state.
    const { ticket, reply } = awaitReply<KeyFileReply>();
    dispatch({ type: 'ownServers.keyFileRequested', reply: ticket });
    const outcome = await reply;
    if (outcome.kind === 'chosen') load(outcome.text, outcome.fileName);
    else if (outcome.kind === 'failed') setAlert(failureText(outcome.error, i18n));
  };

  const alertText = alert === null ? null : i18n.has(alert) ? t(alert) : alert;

  return (
    <div className="ov-credential" data-testid={testId} data-invalid={invalid ? 'true' : undefined}>
      {leading}
      <Segmented<AccessMethod>
        testId={`${testId}.method`}
        label={t('serverDeploy.credential.method')}
        value={method}
        disabled={disabled}
        options={[
          { value: 'password', label: t('serverDeploy.credential.password') },
          { value: 'key', label: t('serverDeploy.credential.key') },
        ]}
        onChange={(next) => {
          clearAll();
          setMethod(next);
          onEdited?.();
        }}
      />
      {method === 'password' ? (
        <SecretField
          ref={password}
          testId={`${testId}.password`}
          label={t('serverDeploy.credential.password')}
          disabled={disabled}
          autoComplete="off"
          error={invalid ? t('serverDeploy.client.credentials') : undefined}
          onFilledChange={(filled) => {
            if (filled) {
              setAlert(null);
              markEdited();
            }
          }}
          onSubmit={onSubmit}
        />
      ) : key ? (
        <div className="ov-credential__key" data-testid={`${testId}.loaded`}>
          <div className="ov-credential__key-kind">
            {key.info.algorithm
              ? t('serverDeploy.credential.keyKind', { p1: key.info.algorithm.toUpperCase() })
              : t('serverDeploy.credential.keyLoaded')}
          </div>
          <div className="ov-credential__key-source">{key.source ?? t('serverDeploy.credential.keyPasted')}</div>
          <Button
            testId={`${testId}.removeKey`}
            tier="tertiary"
            disabled={disabled}
            onClick={() => {
              setKey(null);
              passphrase.current?.clear();
            }}
          >
            {t('serverDeploy.credential.keyRemove')}
          </Button>
        </div>
      ) : (
        <div className="ov-credential__paste">
          <textarea
            ref={paste}
            className="ov-credential__paste-area"
            data-testid={`${testId}.paste`}
            aria-label={t('serverDeploy.credential.keyPaste')}
            placeholder={t('serverDeploy.credential.keyPaste')}
            rows={3}
            spellCheck={false}
            autoComplete="off"
            disabled={disabled}
            value={pasteText}
            onChange={(event) => {
              const text = event.target.value;
              if (text.includes('-----END') || text.startsWith('PuTTY-') || /^(ssh-|ecdsa-|sk-)/.test(text.trim())) load(text, null);
              else setPasteText(text);
            }}
            onBlur={() => {
              if (pasteText.trim() !== '') load(pasteText, null);
            }}
          />
          <Button testId={`${testId}.pickKey`} tier="secondary" icon="doc.text" disabled={disabled} onClick={() => void pickFile()}>
            {t('serverDeploy.credential.keyPick')}
          </Button>
        </div>
      )}
      {method === 'key' && needsPassphrase && (
        <SecretField
          ref={passphrase}
          testId={`${testId}.passphrase`}
          label={t('serverDeploy.credential.passphrase')}
          hint={key!.info.encrypted ? t('serverDeploy.credential.keyEncrypted') : t('serverDeploy.credential.passphraseOptional')}
          disabled={disabled}
          autoComplete="off"
          onSubmit={onSubmit}
        />
      )}
      {alertText && (
        <AdvisoryNotice tone="warning">
          <span data-testid={`${testId}.alert`}>{alertText}</span>
        </AdvisoryNotice>
      )}
    </div>
  );
}
