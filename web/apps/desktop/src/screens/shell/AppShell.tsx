import { lazy, Suspense, useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { firstScreen } from '../../boot/first-screen';
import { catalogues, useTranslate } from '../../i18n';
import { LANGUAGES } from '../../i18n/languages';
import { TABS, type Tab } from '../../store/shell/routes';
import { useDispatch, useSelector } from '../../store/hooks';
import { killSwitchBlocking } from '../../store/slices/connection';
import { supportUnreadTotal } from '../../store/slices/support';
import type { AppState } from '../../store/state';
import { overlays } from '../overlays/overlay-model';
import { Overlays } from '../overlays/Overlays';
import { ShellNotices } from '../overlays/ShellNotices';
import { depth, emptied, EMPTY_STACKS, followRoute, pushHome, settingsBackTarget, type BackStacks } from './back-stacks';
import { Inspector } from './Inspector';
import { interfacePhase } from './interface-phase';
import { BrandTitle, Navigation } from './Navigation';
import { Placeholder } from './ScreenFrame';
import type { ShellActions } from './shell-actions';
import { StartupGate } from './StartupGate';
import { useLaunchCover } from './launch-cover';
import { isTextField, shortcutFor } from './shortcuts';
import { useWindowLayout } from './use-window-layout';
import { WindowControls } from './WindowControls';

// Only the shell rides in the first script; every face loads when first shown, so the sign-in screen's start
// carries nothing of home and home's nothing of sign-in.
const HomeScreen = lazy(() => import('../home/HomeScreen').then((module) => ({ default: module.HomeScreen })));
const SignInScreen = lazy(() => import('../sign-in/SignInScreen').then((module) => ({ default: module.SignInScreen })));
const SettingsTab = lazy(() => import('../settings/SettingsTab').then((module) => ({ default: module.SettingsTab })));
const LocationsScreen = lazy(() => import('../locations/LocationsScreen').then((module) => ({ default: module.LocationsScreen })));
const DevicesScreen = lazy(() => import('../devices/DevicesScreen').then((module) => ({ default: module.DevicesScreen })));
const OtherTab = lazy(() => import('./OtherTab').then((module) => ({ default: module.OtherTab })));
const SupportScreen = lazy(() => import('../support/SupportScreen').then((module) => ({ default: module.SupportScreen })));
const NotificationsBoard = lazy(
  catalogues.withTexts('settingsPages', () =>
    import('../settings/pages/NotificationsBoard').then((module) => ({ default: module.NotificationsBoard })),
  ),
);

const selectPhase = interfacePhase;
const selectActiveTab = (state: AppState) => state.shell.activeTab;
const selectRoute = (state: AppState) => state.shell.settingsRoute;
const selectPickerOpen = (state: AppState) => state.shell.locationPickerOpen;
// The proxy removal asks its question over the screens as the shell's own dialogs do.
const selectModal = (state: AppState) => {
  const layers = overlays(state);
  return layers.gate !== null || layers.dialog !== null || state.proxies.pendingForgetId !== null;
};
const selectReachable = (state: AppState) =>
  interfacePhase(state) === 'main' && !state.bootstrap.maintenance && !state.update.mandatory && !killSwitchBlocking(state.connection);
const selectLocale = (state: AppState) => state.settings.locale;
const selectSupportUnread = (state: AppState) => supportUnreadTotal(state.support);

function useBackStacks(route: string) {
  const [stacks, setStacks] = useState<BackStacks>(EMPTY_STACKS);
  const lastRoute = useRef(route);
  // A route the store reached by itself (a deep link, an effect) still leaves the history in order.
  useEffect(() => {
    if (lastRoute.current === route) return;
    const previous = lastRoute.current;
    lastRoute.current = route;
    setStacks((current) => ({ ...current, settingsHistory: followRoute(current.settingsHistory, previous, route) }));
  }, [route]);
  return { stacks, setStacks, lastRoute };
}

/** Mounts with the screen beside it, once that screen's code has loaded: the page's first screen is then shown. */
function ScreenShown() {
  useEffect(() => firstScreen.show(), []);
  return null;
}

/** The main window's interface: start-up, sign-in or the tabs, under the window's own title bar. */
export function AppShell({ reveal = false }: { readonly reveal?: boolean }) {
  const t = useTranslate();
  const launch = useLaunchCover(reveal);
  const dispatch = useDispatch();
  const phase = useSelector(selectPhase);
  const activeTab = useSelector(selectActiveTab);
  const route = useSelector(selectRoute);
  const pickerOpen = useSelector(selectPickerOpen);
  const modal = useSelector(selectModal);
  const reachable = useSelector(selectReachable);
  const locale = useSelector(selectLocale);
  const supportUnread = useSelector(selectSupportUnread);
  const layout = useWindowLayout();
  const { stacks, setStacks } = useBackStacks(route);
  const [visited, setVisited] = useState<ReadonlySet<Tab>>(() => new Set([activeTab]));
  const zones = useRef<HTMLDivElement>(null);

  useEffect(() => {
    setVisited((seen) => (seen.has(activeTab) ? seen : new Set([...seen, activeTab])));
  }, [activeTab]);

  // Signing in takes away the form that held the focus: it goes on to the home screen's connect control (its
  // screen may still be loading), unless something else has taken it meanwhile.
  const previousPhase = useRef(phase);
  useEffect(() => {
    const signedIn = previousPhase.current === 'authentication' && phase === 'main';
    previousPhase.current = phase;
    if (!signedIn) return undefined;
    let frames = 0;
    let handle = 0;
    const settle = () => {
      const active = document.activeElement;
      if (active && active !== document.body && active.isConnected) return;
      const control = document.querySelector<HTMLElement>('[data-testid="home.connect"]');
      if (control) control.focus();
      else if (frames++ < 120) handle = requestAnimationFrame(settle);
    };
    handle = requestAnimationFrame(settle);
    return () => cancelAnimationFrame(handle);
  }, [phase]);

  const selectTab = useCallback(
    (tab: Tab) => {
      if (tab === activeTab) setStacks((current) => emptied(current, tab));
      dispatch({ type: 'shell.navigateTo', tab });
    },
    [activeTab, dispatch, setStacks],
  );

  const actions: ShellActions = {
    openRoute: (next) => {
      if (next === route) return;
      dispatch({ type: 'shell.settingsRouteOpened', route: next });
    },
    back: () => {
      if (activeTab === 'settings') {
        const target = settingsBackTarget(stacks.settingsHistory);
        dispatch(target === 'hub' ? { type: 'shell.settingsBackRequested' } : { type: 'shell.settingsRouteOpened', route: target });
      } else if (activeTab === 'home' || activeTab === 'support') {
        setStacks((current) => ({ ...current, [activeTab]: current[activeTab].slice(0, -1) }));
      }
    },
    pushNotifications: () => setStacks((current) => pushHome(current, 'notifications')),
    depth: depth(stacks, activeTab, route),
  };

  const openPicker = () => {
    if (layout.inspector === null) dispatch({ type: 'shell.navigateTo', tab: 'home' });
    dispatch({ type: 'shell.locationPickerOpened' });
  };

  const onKey = (event: KeyboardEvent) => {
    const shortcut = shortcutFor(event, {
      confirmationOpen: modal,
      contentReachable: reachable,
      typing: isTextField(document.activeElement),
    });
    if (!shortcut) return;
    if (shortcut.kind === 'escape') {
      if (pickerOpen) dispatch({ type: 'shell.locationPickerDismissed' });
      else if (reachable && actions.depth > 0) actions.back();
      else return;
    } else if (shortcut.kind === 'quit') dispatch({ type: 'shell.quitRequested' });
    else if (shortcut.kind === 'selectTab') selectTab(shortcut.tab);
    else if (shortcut.kind === 'openPicker') openPicker();
    else focusNextZone(zones.current);
    event.preventDefault();
  };
  const keyHandler = useRef(onKey);
  keyHandler.current = onKey;
  useEffect(() => {
    const listener = (event: KeyboardEvent) => keyHandler.current(event);
    window.addEventListener('keydown', listener);
    return () => window.removeEventListener('keydown', listener);
  }, []);

  const brandLeads = phase === 'main' && (layout.mode === 'phone' || activeTab === 'home');
  const homeTop = stacks.home[stacks.home.length - 1];
  const tabContent = (tab: Tab): ReactNode => {
    if (tab === 'home') {
      return homeTop === 'notifications' ? (
        <NotificationsBoard testId="home.notifications.board" tab="home" onBack={actions.back} />
      ) : (
        <HomeScreen actions={actions} inspector={layout.inspector !== null} />
      );
    }
    if (tab === 'settings') return <SettingsTab actions={actions} />;
    if (tab === 'locations') return <LocationsScreen />;
    if (tab === 'support') return <SupportScreen />;
    if (tab === 'devices') return <DevicesScreen />;
    return <OtherTab tab={tab} />;
  };

  return (
    <div className="ov-shell" data-phase={phase} data-layout={layout.mode} data-tab={activeTab} data-view="main">
      <WindowControls leading={brandLeads ? <BrandTitle /> : undefined} />
      <div className="ov-shell__live" aria-live="polite">
        {LANGUAGES.find((language) => language.code === locale)?.name ?? locale}
      </div>
      {phase === 'bootstrap' && <StartupGate />}
      {phase === 'authentication' && (
        <Suspense fallback={<Placeholder />}>
          <SignInScreen />
          <ScreenShown />
        </Suspense>
      )}
      {phase === 'main' && (
        <div ref={zones} className="ov-shell__main" data-backdrop={activeTab === 'home' ? 'space' : 'deep'} inert={modal || undefined}>
          {layout.mode === 'wide' && <Navigation kind="sidebar" active={activeTab} supportBadge={supportUnread} onSelect={selectTab} />}
          <main className="ov-shell__content" data-zone="content" aria-label={t(`navigation.${activeTab}`)}>
            {TABS.filter((tab) => visited.has(tab) || tab === activeTab).map((tab) => (
              <div
                key={tab}
                id={`panel.${tab}`}
                role="tabpanel"
                aria-labelledby={`tab.${tab}`}
                className="ov-shell__panel"
                hidden={tab !== activeTab}
                inert={tab !== activeTab || undefined}
              >
                <Suspense fallback={<Placeholder />}>
                  {tabContent(tab)}
                  <ScreenShown />
                </Suspense>
              </div>
            ))}
          </main>
          {layout.inspector !== null && <Inspector width={layout.inspector} />}
          {layout.mode === 'phone' && (
            <Navigation
              kind="tabBar"
              active={activeTab}
              supportBadge={supportUnread}
              onSelect={selectTab}
              hidden={pickerOpen && activeTab === 'home'}
            />
          )}
        </div>
      )}
      {phase === 'main' && <Overlays />}
      <div className="ov-notices">
        <ShellNotices covered={launch.covering} />
      </div>
      {launch.cover}
    </div>
  );
}

function focusNextZone(root: HTMLElement | null) {
  if (!root) return;
  const zones = [...root.querySelectorAll<HTMLElement>('[data-zone]')].filter((zone) => !zone.hidden);
  if (zones.length === 0) return;
  const current = zones.findIndex((zone) => zone.contains(document.activeElement));
  const next = zones[(current + 1) % zones.length]!;
  const target =
    next.querySelector<HTMLElement>('[data-autofocus]:not([hidden])') ??
    next.querySelector<HTMLElement>('button, [href], input, [tabindex]:not([tabindex="-1"])');
  target?.focus();
}
