import { AdvisoryNotice, Button } from '../../design';
import { useTranslate } from '../../i18n';
import { useDispatch } from '../../store/hooks';
import type { SplitConfig } from '../../store/records/split-tunnel';
import { Modal, RuleLine } from './view-kit';

/** A ready-made set, read-only. */
export function CloudSetView({ set }: { readonly set: SplitConfig }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const close = () => dispatch({ type: 'splitTunnel.editorClosed' });
  return (
    <Modal testId="splitTunnel.cloudSet" title={set.name} onClose={close}>
      <p className="ov-split-note">{t('settings.splitTunnel.ruleCount', { count: set.matcherCount })}</p>
      {set.matchers.some((m) => m.kind === 'android_package') && (
        <AdvisoryNotice tone="info">{t('settings.splitTunnel.cloud.setAndroidRules')}</AdvisoryNotice>
      )}
      <ul className="ov-split-rules">
        {set.matchers.map((rule, index) => (
          <RuleLine key={`${rule.kind}:${rule.value}:${index}`} rule={rule} />
        ))}
      </ul>
      <Button testId="splitTunnel.cloudSet.done" block onClick={close}>
        {t('common.done')}
      </Button>
    </Modal>
  );
}
