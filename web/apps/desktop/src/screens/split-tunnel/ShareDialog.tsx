import { useEffect, useState } from 'react';
import { AdvisoryNotice, Button, QrPlate, Skeleton } from '../../design';
import { useTranslate } from '../../i18n';
import { useDispatch } from '../../store/hooks';
import type { Share } from '../../store/slices/split-tunnel';
import { qrRows } from '../../store/records/qr';
import { Modal, useFailureText } from './view-kit';

const COPIED_MS = 2000;

/** Sharing an own set: its QR code, its link and a file that holds the link. */
export function ShareDialog({ share }: { readonly share: Share }) {
  const t = useTranslate();
  const failureText = useFailureText();
  const dispatch = useDispatch();
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copied]);
  const rows = qrRows(share.qrSize, share.qrModules);
  const close = () => dispatch({ type: 'splitTunnel.shareDismissed' });
  return (
    <Modal testId="splitTunnel.share" title={t('settings.splitTunnel.share.title')} onClose={close}>
      {share.loading ? (
        <Skeleton height={220} />
      ) : share.error ? (
        <AdvisoryNotice tone="warning">{failureText(share.error)}</AdvisoryNotice>
      ) : (
        <>
          <p className="ov-split-share__name ov-text-headline">{share.name}</p>
          {share.appRuleCount > 0 && <p className="ov-split-note">{t('splitTunnel.share.appRules')}</p>}
          <h3>{t('settings.splitTunnel.share.qrTitle')}</h3>
          <div className="ov-split-share__qr" data-testid="splitTunnel.share.qr">
            {rows ? (
              <QrPlate matrix={rows} size={200} label={t('settings.splitTunnel.share.qrTitle')} />
            ) : (
              <p className="ov-split-note">{t('settings.splitTunnel.share.qrTooLarge')}</p>
            )}
          </div>
          <h3>{t('settings.splitTunnel.share.linkTitle')}</h3>
          <code className="ov-split-code" data-testid="splitTunnel.share.link">
            {share.link}
          </code>
          <p className="ov-split-note">{t('settings.splitTunnel.share.notSecret')}</p>
          <Button
            testId="splitTunnel.share.copy"
            tier="secondary"
            icon={copied ? 'checkmark' : 'doc.on.doc'}
            disabled={share.link === ''}
            onClick={() => {
              dispatch({ type: 'splitTunnel.shareCopyRequested' });
              setCopied(true);
            }}
          >
            {copied ? t('settings.splitTunnel.share.linkCopied') : t('settings.splitTunnel.share.linkCopy')}
          </Button>
          <h3>{t('settings.splitTunnel.share.fileTitle')}</h3>
          <p className="ov-split-note">{t('settings.splitTunnel.share.fileExplainer')}</p>
          <Button
            testId="splitTunnel.share.file"
            tier="secondary"
            icon="square.and.arrow.down"
            disabled={share.link === ''}
            onClick={() => dispatch({ type: 'splitTunnel.shareSaveRequested' })}
          >
            {t('settings.splitTunnel.share.fileButton')}
          </Button>
        </>
      )}
      <Button testId="splitTunnel.share.done" block onClick={close}>
        {t('common.done')}
      </Button>
    </Modal>
  );
}
