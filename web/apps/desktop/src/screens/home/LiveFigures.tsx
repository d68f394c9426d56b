import { ConnectedDuration, FreshText, MetricChip } from '../../design';
import { useI18n, useTranslate } from '../../i18n';
import { byteAmount } from '../../i18n/units';
import { useSelector } from '../../store/hooks';
import type { AppState } from '../../store/state';

// The home header's figures that change every second. Each reads the store for itself, so a traffic sample
// renders these two and not the whole screen. Another tab keeps the home screen in the page, hidden, and a
// window closed to the tray keeps its page: there they are left out, so that a sample changes nothing on a
// screen no one sees. They come back with the current figures in the commit that shows them again.

const selectConnectedAt = (state: AppState) => state.connection.connectedAtUnixMs;
const selectTraffic = (state: AppState) => state.traffic.history[state.traffic.history.length - 1] ?? null;
const selectNothing = () => null;
const selectSampledAt = (state: AppState) => selectTraffic(state)?.sampledAtUnixMs ?? null;
const selectHomeShown = (state: AppState) => state.shell.activeTab === 'home' && state.shell.windowVisible;
const selectTrafficLooks = (state: AppState) => (state.settings.trafficFull ? 1 : 0) + (state.settings.trafficSpeed ? 2 : 0);

/** The time since the connection, moving with the traffic samples. */
export function HomeUptime() {
  const t = useTranslate();
  const shown = useSelector(selectHomeShown);
  const connectedAt = useSelector(selectConnectedAt);
  const beat = useSelector(shown ? selectSampledAt : selectNothing);
  if (connectedAt === null || !shown) return null;
  return (
    <span className="ov-home__uptime" role="timer">
      <span className="ov-visually-hidden">{t('home.uptimeAccessibility')} </span>
      <ConnectedDuration since={connectedAt} beat={beat} />
    </span>
  );
}

/** Bytes down and up, with their rates when the settings ask for them. */
export function HomeTraffic() {
  const t = useTranslate();
  const locale = useI18n().locale;
  const shown = useSelector(selectHomeShown);
  const traffic = useSelector(shown ? selectTraffic : selectNothing);
  const looks = useSelector(selectTrafficLooks);
  if (!traffic) return null;
  return (
    <div className="ov-home__traffic" data-testid="home.traffic">
      {[
        { icon: 'arrow.down', title: 'home.download', bytes: traffic.rxBytes, rate: traffic.rxBytesPerSecond },
        { icon: 'arrow.up', title: 'home.upload', bytes: traffic.txBytes, rate: traffic.txBytesPerSecond },
      ].map((chip) => (
        <MetricChip
          key={chip.title}
          icon={chip.icon}
          title={t(chip.title)}
          density={looks & 1 ? 'detailed' : 'compact'}
          value={
            <FreshText
              text={`${byteAmount(chip.bytes, locale)}${looks & 2 ? ` · ${t('home.trafficSpeed', { p1: byteAmount(chip.rate, locale) })}` : ''}`}
            />
          }
        />
      ))}
    </div>
  );
}
