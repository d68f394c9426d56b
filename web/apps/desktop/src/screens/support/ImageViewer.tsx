import { Button } from '../../design';
import { useTranslate } from '../../i18n';
import { useDispatch } from '../../store/hooks';
import type { SupportImage } from '../../store/slices/support';
import { ModalFrame } from '../overlays/ModalFrame';
import '../overlays/overlays.css';

export interface ImageViewerProps {
  readonly attachmentId: string;
  readonly name: string;
  /** The slice's preview of the image; undefined until its fetch starts. */
  readonly image: SupportImage | undefined;
  readonly onClose: () => void;
}

/** One received photo at full size over the conversation, with its download. */
export function ImageViewer({ attachmentId, name, image, onClose }: ImageViewerProps) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const ready = image?.phase === 'ready' && image.localPath !== null;
  return (
    <ModalFrame testId="support.viewer" kind="dialog" title={name} onEscape={onClose} className="ov-support__viewer">
      {ready ? (
        <img
          className="ov-support__viewer-image"
          src={image.localPath ?? undefined}
          alt={name}
          onError={() => dispatch({ type: 'support.attachmentFetchFailed', attachmentId })}
        />
      ) : (
        <p className="ov-modal__message" role="status" data-testid="support.viewer.status">
          {image?.phase === 'failed' ? t('support.attachmentFailed') : t('support.attachmentPreparing')}
        </p>
      )}
      <div className="ov-modal__actions">
        <Button testId="support.viewer.close" tier="secondary" onClick={onClose}>
          {t('common.close')}
        </Button>
        <Button
          testId="support.viewer.download"
          icon="square.and.arrow.down"
          data-autofocus="true"
          onClick={() => dispatch({ type: 'support.attachmentSaveRequested', attachmentId })}
        >
          {t('support.attachmentDownload')}
        </Button>
      </div>
    </ModalFrame>
  );
}
