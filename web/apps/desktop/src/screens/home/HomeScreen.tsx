import { lazy, Suspense, useEffect, useRef, useState } from 'react';
import { firstScreen } from '../../boot/first-screen';
import { BottomSheet, ConnectControl, controlState, Icon, LocationMark, type SheetDetent } from '../../design';
import { useI18n, useTranslate } from '../../i18n';
import { placeName } from '../../store/records/location';
import { useDispatch, useSelector } from '../../store/hooks';
import { currentConnectionMode } from '../../store/slices/settings';
import { unreadCount } from '../../store/slices/notifications';
import type { AppState } from '../../store/state';
import { LazyLocationPicker as LocationPicker } from '../locations/LazyLocationPicker';
import { QuickCards } from '../locations/QuickCards';
import type { ShellActions } from '../shell/shell-actions';
import { keptConnectModel } from './connect-model';
import { HomeTraffic, HomeUptime } from './LiveFigures';
import { maskingLevelName } from './formatting';
import { globeSupported } from './globe-support';

// The globe (scene, places, renderer) is the backdrop behind the header and control: it loads once the page's first
// screen is shown, its space staying empty until then, as it always did while its module loaded.
const HomeGlobe = lazy(() => firstScreen.shown.then(() => import('./HomeGlobe')).then((module) => ({ default: module.HomeGlobe })));

// The same model while nothing in it changed: a traffic sample re-renders only the live figures.
const selectModel = keptConnectModel();
const selectPickerOpen = (state: AppState) => state.shell.locationPickerOpen;
const selectUnread = (state: AppState) => unreadCount(state.notifications);
const selectMode = (state: AppState) => (state.settings.connectionMode.status ? currentConnectionMode(state.settings) : null);
// Its parts, not the name itself: the name is a new object for every state.
const selectEscalated = (state: AppState) => state.connection.variantEscalated;
const selectGrantedVariantId = (state: AppState) => state.connection.grantedVariantId;
const selectGrantedVariantLabel = (state: AppState) => state.connection.grantedVariantLabel;
const selectVariantsSupported = (state: AppState) => state.bootstrap.variantsSupported;

// The header's mark of the state: an open lock while nothing protects the traffic, the shield once it does.
const STATE_GLYPHS = { unprotected: 'lock.open', protected: 'checkmark.shield.fill', failed: 'exclamationmark.shield.fill' } as const;

/** The home tab: the state of protection, the chosen location, the traffic, and the big connect control. */
export function HomeScreen({ actions, inspector }: { readonly actions: ShellActions; readonly inspector: boolean }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const model = useSelector(selectModel);
  const pickerOpen = useSelector(selectPickerOpen);
  const unread = useSelector(selectUnread);
  const mode = useSelector(selectMode);
  const escalated = useSelector(selectEscalated);
  const grantedVariantId = useSelector(selectGrantedVariantId);
  const grantedVariantLabel = useSelector(selectGrantedVariantLabel);
  const variantsSupported = useSelector(selectVariantsSupported);
  const masking = escalated ? maskingLevelName(grantedVariantId, grantedVariantLabel, variantsSupported) : null;
  const header = useRef<HTMLDivElement>(null);
  const locale = useI18n().locale;
  const [globe] = useState(globeSupported);
  // Closing the picker collapses the sheet; opening it from collapsed shows it at its middle height.
  const [moved, setMoved] = useState<SheetDetent>('medium');
  useEffect(() => {
    if (!pickerOpen) setMoved('medium');
  }, [pickerOpen]);
  const detent: SheetDetent = inspector || !pickerOpen ? 'collapsed' : moved;

  useEffect(() => {
    const element = header.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    const publish = () => document.documentElement.style.setProperty('--home-header-guard', `${element.offsetHeight + 5}px`);
    const observer = new ResizeObserver(publish);
    observer.observe(element);
    publish();
    return () => observer.disconnect();
  }, []);

  const carriesTraffic = model.phase === 'connected' || model.phase === 'reconnecting';
  const location = model.location;
  const state = controlState(model.controlPhase);
  return (
    <section
      className="ov-home"
      data-testid="home"
      data-phase={model.phase}
      data-state={state}
      data-detent={detent}
      aria-label={t('navigation.home')}
    >
      <div className="ov-home__header" ref={header}>
        <div className="ov-home__top" data-drag-region="true">
          <div className="ov-home__brand" data-drag-region="true">
            <span className="ov-home__name">{t('app.name')}</span>
            <span className="ov-home__tagline">{t('app.tagline')}</span>
          </div>
          {!inspector && (
            <button
              type="button"
              className="ov-home__servers"
              data-testid="home.servers"
              aria-pressed={pickerOpen}
              onClick={() => dispatch({ type: pickerOpen ? 'shell.locationPickerDismissed' : 'shell.locationPickerOpened' })}
            >
              <Icon name="server.rack" />
              <span>{t('home.servers')}</span>
            </button>
          )}
          <button
            type="button"
            className="ov-home__bell"
            data-testid="home.bell"
            aria-label={unread > 0 ? t('notifications.unreadAccessibilityLabel', { p1: unread }) : t('notifications.bellAccessibility')}
            onClick={actions.pushNotifications}
          >
            <Icon name="bell" />
            {unread > 0 && (
              <span className="ov-home__badge" aria-hidden="true">
                {unread}
              </span>
            )}
          </button>
        </div>
        <div className="ov-home__status" data-testid="home.status">
          <h1 className="ov-home__title" data-tone={model.controlPhase}>
            {state === 'working' ? (
              <span className="ov-home__state ov-spinner" aria-hidden="true" />
            ) : (
              <Icon name={STATE_GLYPHS[model.controlPhase === 'failed' ? 'failed' : state]} className="ov-home__state" />
            )}
            {t(model.statusTitle)}
          </h1>
          {model.phase === 'connected' && <HomeUptime />}
          <div className="ov-home__place" data-testid="home.location">
            {location ? (
              <>
                <LocationMark countryCode={location.countryCode} selfHosted={location.selfHosted} size={20} />
                <span>{placeName(location, locale, t('locations.selfHosted'))}</span>
              </>
            ) : (
              <span className="ov-home__hint">{t('home.selectLocation')}</span>
            )}
          </div>
          {mode !== null && mode !== 'tun' && (
            <p className="ov-home__hint">
              {t(mode === 'system_proxy' ? 'connectionMode.systemProxyHelp' : 'connectionMode.localProxyHelp')}
            </p>
          )}
          {carriesTraffic && <HomeTraffic />}
          {masking && carriesTraffic && (
            <div className="ov-home__masking" data-testid="home.masking">
              <strong>{'key' in masking ? t(masking.key) : masking.label}</strong>
              <span>{t('settings.maskingLevel.escalated')}</span>
            </div>
          )}
        </div>
      </div>
      <div className="ov-home__connect">
        <ConnectControl
          phase={model.controlPhase}
          actionTitle={t(model.actionTitle)}
          statusTitle={t(model.statusTitle)}
          blockReason={model.blockReason}
          blockText={model.blockText ? t(model.blockText) : null}
          onPress={() => dispatch(model.press)}
        />
      </div>
      {!inspector && !pickerOpen && <QuickCards />}
      {!inspector && (
        <BottomSheet
          testId="location-sheet"
          open={pickerOpen}
          label={t('home.servers')}
          detent={detent}
          onDetentChange={(next) => {
            if (next === 'collapsed') dispatch({ type: 'shell.locationPickerDismissed' });
            else setMoved(next);
          }}
          onDismiss={() => dispatch({ type: 'shell.locationPickerDismissed' })}
          handleLabel={(at) => t(at === 'expanded' ? 'home.sheet.collapse' : 'home.sheet.expand')}
        >
          {pickerOpen && <LocationPicker filters={detent === 'expanded'} forgetsSearch />}
        </BottomSheet>
      )}
      {/* Behind the header and the control, but last in the page: Tab reaches the globe's own controls after them. */}
      <div className="ov-home__scene" data-testid="home.globe" data-globe={globe ? 'live' : 'off'}>
        {globe && (
          <Suspense fallback={null}>
            <HomeGlobe />
          </Suspense>
        )}
      </div>
    </section>
  );
}
