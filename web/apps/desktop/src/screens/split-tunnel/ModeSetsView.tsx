import { AdvisoryNotice, Button, InlineError, useViewEscape } from '../../design';
import { useTranslate } from '../../i18n';
import { useDispatch } from '../../store/hooks';
import { assignmentFor, canAssign, type SplitTunnelSlice } from '../../store/slices/split-tunnel';
import { ScreenFrame } from '../shell/ScreenFrame';
import { SetRow } from './ListsTab';
import { modeLook } from './split-texts';
import { useFailureText } from './view-kit';

/** Which sets one mode uses. */
export function ModeSetsView({
  slice,
  showLists,
  overlay,
}: {
  readonly slice: SplitTunnelSlice;
  readonly showLists: () => void;
  readonly overlay?: React.ReactNode;
}) {
  const t = useTranslate();
  const failureText = useFailureText();
  const dispatch = useDispatch();
  const panel = slice.modeSets!;
  const look = modeLook(panel.mode)!;
  const assigned = assignmentFor(slice, panel.mode);
  const close = () => dispatch({ type: 'splitTunnel.modeSetsClosed' });
  useViewEscape(close);
  const limited = (['local', 'cloud'] as const).filter((source) =>
    slice.configs.some((set) => set.source === source && !canAssign(slice, panel.mode, set)),
  );
  const limitOf = (source: 'local' | 'cloud') =>
    source === 'cloud' ? slice.limits.maximumEnabledCloudConfigs : slice.limits.maximumEnabledLocalConfigs;
  const openLists = (
    <Button
      testId="splitTunnel.modeSets.openLists"
      tier="secondary"
      onClick={() => {
        close();
        showLists();
      }}
    >
      {t('settings.splitTunnel.modeSets.openLists')}
    </Button>
  );
  return (
    <>
      <ScreenFrame testId="splitTunnel.modeSets" title={t('settings.splitTunnel.modeSets.title')} onBack={close} overlay={overlay}>
        <header className="ov-split-card">
          <span className="ov-split-card__caption">{t('settings.splitTunnel.modeSets.title')}</span>
          <h2 className="ov-split-card__title ov-text-headline">{t(look.title)}</h2>
          <p>{t(look.explainer)}</p>
          <p className="ov-split-note">{t('settings.splitTunnel.modeSets.explainer')}</p>
        </header>
        {slice.configs.length === 0 ? (
          <div className="ov-split-card">
            <p className="ov-split-empty">{t('settings.splitTunnel.modeSets.empty')}</p>
            {openLists}
          </div>
        ) : (
          <>
            {limited.map((source) => (
              <AdvisoryNotice key={source} tone="warning">
                {t('settings.splitTunnel.limitReached', { p1: limitOf(source) })}
              </AdvisoryNotice>
            ))}
            <ul className="ov-split-sets">
              {slice.configs.map((set) => {
                const inMode = (set.source === 'cloud' ? assigned.cloud : assigned.local).includes(set.id);
                return (
                  <SetRow
                    key={set.id}
                    set={set}
                    slice={slice}
                    accent={inMode}
                    toggle={{
                      label: `${t('settings.splitTunnel.modeSets.inThisMode')}: ${set.name}`,
                      checked: inMode,
                      disabled: panel.saving || !canAssign(slice, panel.mode, set),
                      onChange: () => dispatch({ type: 'splitTunnel.modeSetToggled', configId: set.id }),
                    }}
                  />
                );
              })}
            </ul>
            {openLists}
          </>
        )}
        {panel.error && (
          <InlineError testId="splitTunnel.modeSets.error">
            {t('settings.splitTunnel.saveFailed')} {failureText(panel.error)}
          </InlineError>
        )}
      </ScreenFrame>
    </>
  );
}
