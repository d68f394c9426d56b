import { AdvisoryNotice, Icon, InlineError } from '../../design';
import { useTranslate } from '../../i18n';
import { useDispatch } from '../../store/hooks';
import { displayedMode, modeChanging, modeDiverges, setsForMode, type SplitTunnelSlice } from '../../store/slices/split-tunnel';
import { ModePicture } from '../scene/RoutePictures';
import { SelfTestPanel } from './SelfTestPanel';
import { MODES, modeLook, reasonKey, type ModeLook } from './split-texts';

export interface TrafficContext {
  readonly connected: boolean;
  readonly linkReady: boolean;
  readonly connectionMode: string;
}

// The engine's mode names as the route picture takes them.
const PICTURE_MODES: Readonly<Record<ModeLook['mode'], 'off' | 'onlyListed' | 'bypass'>> = {
  off: 'off',
  only_listed: 'onlyListed',
  bypass: 'bypass',
};

/** Where new connections go: through the tunnel, direct, or not known here. */
function PathCard({ slice, traffic }: { readonly slice: SplitTunnelSlice; readonly traffic: TrafficContext }) {
  const t = useTranslate();
  const look = traffic.linkReady ? modeLook(slice.effectiveMode) : null;
  let heading: string;
  if (traffic.connectionMode !== 'tun') heading = t('splitTunnel.path.proxy');
  else if (!look) heading = t('splitTunnel.path.unknown');
  else heading = look.mode === 'off' ? t('splitTunnel.path.allVpn') : t(look.title);
  const rows =
    traffic.connectionMode === 'tun' && look
      ? {
          off: ['splitTunnel.path.all', 'splitTunnel.path.none'],
          only_listed: ['splitTunnel.path.matches', 'splitTunnel.path.other'],
          bypass: ['splitTunnel.path.other', 'splitTunnel.path.matches'],
        }[look.mode]
      : null;
  return (
    <section className="ov-split-card ov-split-path" data-testid="splitTunnel.path">
      <span className="ov-split-card__caption">
        {t(traffic.connected ? 'splitTunnel.path.newConnections' : 'splitTunnel.path.preview')}
      </span>
      <h2 className="ov-split-card__title ov-text-headline">{heading}</h2>
      {rows && look && <ModePicture mode={PICTURE_MODES[look.mode]} />}
      {rows && (
        <dl className="ov-split-path__rows">
          <div>
            <dt>{t('home.latency.throughVpn')}</dt>
            <dd>{t(rows[0]!)}</dd>
          </div>
          <div data-inactive={look?.mode === 'off' ? 'true' : undefined}>
            <dt>{t('home.latency.direct')}</dt>
            <dd>{t(rows[1]!)}</dd>
          </div>
        </dl>
      )}
    </section>
  );
}

export function ModeTab({
  slice,
  traffic,
  showLists,
}: {
  readonly slice: SplitTunnelSlice;
  readonly traffic: TrafficContext;
  readonly showLists: () => void;
}) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const chosen = displayedMode(slice);
  const hasAssignments = slice.assignments.length > 0;
  const goToSets = (mode: string) =>
    hasAssignments && mode !== 'off' ? dispatch({ type: 'splitTunnel.modeSetsOpened', mode }) : showLists();
  return (
    <div className="ov-split-tab" data-testid="splitTunnel.modeTab">
      <PathCard slice={slice} traffic={traffic} />
      <section className="ov-split-card" aria-labelledby="splitTunnel.modes.title">
        <h2 id="splitTunnel.modes.title" className="ov-split-card__title ov-text-headline">
          {t('settings.splitTunnel.mode.section')}
        </h2>
        <div className="ov-split-modes" role="radiogroup" aria-labelledby="splitTunnel.modes.title">
          {MODES.map((look) => {
            const used = look.mode !== 'off' && (hasAssignments || look.mode === slice.mode) ? setsForMode(slice, look.mode) : null;
            return (
              <div key={look.mode} className="ov-split-mode" data-checked={slice.mode === look.mode ? 'true' : undefined}>
                <label className="ov-split-mode__choice">
                  <input
                    type="radio"
                    name="splitTunnel.mode"
                    value={look.mode}
                    data-testid={`splitTunnel.mode.${look.mode}`}
                    checked={slice.mode === look.mode}
                    disabled={modeChanging(slice)}
                    onChange={() => dispatch({ type: 'splitTunnel.modeRequested', mode: look.mode })}
                  />
                  <Icon name={look.icon} />
                  <span className="ov-split-mode__text">
                    <span className="ov-split-mode__title">{t(look.title)}</span>
                    <span className="ov-split-mode__explainer">{t(look.explainer)}</span>
                  </span>
                </label>
                {look.mode !== 'off' && (
                  <div className="ov-split-mode__sets">
                    {used && (
                      <span className="ov-split-mode__names">
                        {used.length > 0 ? used.map((set) => set.name).join(' · ') : t('settings.splitTunnel.mode.assignedNone')}
                      </span>
                    )}
                    <button
                      type="button"
                      className="ov-split-link"
                      data-testid={`splitTunnel.mode.${look.mode}.sets`}
                      aria-label={`${t('settings.splitTunnel.mode.setsButton')}: ${t(look.title)}`}
                      onClick={() => goToSets(look.mode)}
                    >
                      {t('settings.splitTunnel.mode.setsButton')}
                    </button>
                  </div>
                )}
              </div>
            );
          })}
        </div>
        {slice.effectiveReason && modeDiverges(slice) && (
          <AdvisoryNotice
            tone="warning"
            title={t('settings.splitTunnel.effective.title')}
            action={
              slice.effectiveReason === 'empty_rule_set'
                ? {
                    testId: 'splitTunnel.effective.goToSets',
                    title: t('settings.splitTunnel.effective.goToSets'),
                    perform: () => goToSets(slice.mode),
                  }
                : undefined
            }
          >
            {t(reasonKey(slice.effectiveReason, chosen))}
          </AdvisoryNotice>
        )}
        {slice.degradedCount > 0 && (
          <AdvisoryNotice tone="warning">{t('settings.splitTunnel.degraded', { count: slice.degradedCount })}</AdvisoryNotice>
        )}
        {slice.modeSaveFailed && (
          <InlineError testId="splitTunnel.modeSaveFailed" onDismiss={() => dispatch({ type: 'splitTunnel.modeSaveFailureDismissed' })}>
            {t('settings.splitTunnel.saveFailed')}
          </InlineError>
        )}
      </section>
      <SelfTestPanel slice={slice} possible={traffic.connected && traffic.connectionMode === 'tun'} />
      <p className="ov-split-note">{t('splitTunnel.path.changeNote')}</p>
    </div>
  );
}
