import { useEffect, useState } from 'react';
import { Button } from '../../design';
import { useTranslate } from '../../i18n';
import { useDispatch } from '../../store/hooks';
import { awaitReply } from '../../store/secret-channel';
import type { CopyReply } from '../../store/slices/own-servers';
import { hostKeyLook, splitFingerprint } from './ssh-key';

const COPIED_MS = 1600;

/** A host key to compare: its scheme, value and algorithm, and the command that shows it on the server. */
export function HostKeyDisplay({ fingerprint, algorithm }: { readonly fingerprint: string; readonly algorithm: string | null }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const [copied, setCopied] = useState(false);
  const { scheme, value } = splitFingerprint(fingerprint);
  const look = hostKeyLook(algorithm);
  const command = `ssh-keygen -lf /etc/ssh/ssh_host_${look.file}_key.pub`;
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copied]);
  return (
    <div className="ov-host-key" data-testid="ownServers.hostKey">
      <div className="ov-host-key__line">
        {look.label && <span className="ov-host-key__algorithm">{look.label}</span>}
        {scheme && <span className="ov-host-key__scheme">{scheme}</span>}
      </div>
      <code className="ov-host-key__value" data-testid="ownServers.hostKey.value">
        {value}
      </code>
      <p className="ov-host-key__where">{t('serverDeploy.access.hostKeyWhere')}</p>
      <div className="ov-host-key__command">
        <code>{command}</code>
        <Button
          testId="ownServers.hostKey.copy"
          tier="tertiary"
          onClick={() => {
            const { ticket, reply } = awaitReply<CopyReply>();
            dispatch({ type: 'ownServers.textCopyRequested', text: command, reply: ticket });
            void reply.then((failure) => setCopied(failure === null));
          }}
        >
          {t(copied ? 'common.copied' : 'common.copy')}
        </Button>
      </div>
    </div>
  );
}
