import { useState, type ReactNode } from 'react';
import { useInterval } from '../../design/motion';
import { accountStage, stageSummary } from '../account/account-stage';
import { Appearing, Glass, Icon, LocationMark, NavigationRow, SignInInvitation } from '../../design';
import { useI18n, useTranslate } from '../../i18n';
import { placeGround } from '../../places/MapGround';
import { isPrivateId, placeName } from '../../store/records/location';
import { useDispatch, useSelector } from '../../store/hooks';
import { currentConnectionMode } from '../../store/slices/settings';
import { updateAvailable } from '../../store/slices/update';
import type { AppState } from '../../store/state';
import { protocolName } from '../../store/records/protocol-names';
import { connectModel } from '../home/connect-model';
import { maskingLevelName } from '../home/formatting';
import { ScreenFrame } from '../shell/ScreenFrame';
import { hubProxySummary, POWER_KEYS } from '../proxies/proxy-view';
import { groupOpen, rememberGroup } from './hub-groups';
import { ROUTE_LOOKS } from './route-table';
import { UpdateCard } from './UpdateCard';

/** A row of the hub: its route's icon and title (unless the hub names it otherwise) and the hub's own detail. */
interface HubRow {
  readonly route: string;
  readonly title?: string;
  readonly detail?: string;
}

// Stand for what is known only at run time: the name of the connection mode in use, the count of split-tunnel rules,
// the proxy in use and how many there are.
const MODE_DETAIL = '<mode>';
const RULES_DETAIL = '<rules>';
const PROXY_DETAIL = '<proxies>';

const NETWORK_ROWS: readonly HubRow[] = [
  { route: 'privacy', title: 'diagnostics.section.connection', detail: MODE_DETAIL },
  { route: 'splitTunnel', detail: RULES_DETAIL },
  { route: 'serverDeploy', detail: 'serverDeploy.deploying.title' },
  { route: 'proxy', detail: PROXY_DETAIL },
];
const APPLICATION_ROWS: readonly HubRow[] = [
  { route: 'personalization', detail: 'settings.personalization.detail' },
  { route: 'notifications', detail: 'settings.hub.notifications.detail' },
  { route: 'devices', detail: 'settings.hub.devices.detail' },
];
const DIAGNOSTICS_ROWS: readonly HubRow[] = [
  { route: 'diagnostics', detail: 'settings.hub.diagnostics.detail' },
  { route: 'proxyJournal', detail: 'settings.hub.proxyJournal.detail' },
  { route: 'journal', detail: 'settings.hub.logs.detail' },
];

const MODE_NAMES: Readonly<Record<string, string>> = {
  tun: 'connectionMode.tun',
  system_proxy: 'connectionMode.systemProxy',
  local_proxy: 'connectionMode.localProxy',
};

const selectModeName = (state: AppState) =>
  state.settings.connectionMode.status
    ? (MODE_NAMES[currentConnectionMode(state.settings)] ?? 'settings.connection.state')
    : 'settings.connection.state';
const selectGuest = (state: AppState) => !state.session.isAuthenticated && state.auth.access === 'guest';
const selectSession = (state: AppState) => state.session;
const selectSettingsActive = (state: AppState) => state.shell.activeTab === 'settings';
const MINUTE_MS = 60_000;
const selectAboutHint = (state: AppState): { key: string } | { text: string } =>
  state.update.mandatory
    ? { key: 'settings.updateRequired' }
    : updateAvailable(state.update)
      ? { key: 'update.available.title' }
      : { text: state.settings.appVersion ?? '—' };
// The rules in force, once the split-tunnel state is loaded (or known to be empty).
const selectSplitRules = (state: AppState) =>
  state.splitTunnel.phase.kind === 'content' || state.splitTunnel.phase.kind === 'empty' ? state.splitTunnel.effectiveMatcherCount : null;
const selectProxySummary = (state: AppState) =>
  state.proxies.supported
    ? hubProxySummary(
        state.proxies.proxies,
        state.proxies.phase.kind === 'content' || state.proxies.phase.kind === 'empty',
        state.connection,
      )
    : null;
const selectSystemProxyFailed = (state: AppState) =>
  state.settings.connectionMode.systemProxyFailed && currentConnectionMode(state.settings) === 'system_proxy';

function Group({
  testId,
  icon,
  title,
  hint,
  byDefault,
  children,
}: {
  testId: string;
  icon: string;
  title: string;
  hint?: string;
  byDefault: boolean;
  children: ReactNode;
}) {
  const [open, setOpen] = useState(() => groupOpen(testId, byDefault));
  const toggle = () => {
    setOpen(!open);
    rememberGroup(testId, !open);
  };
  return (
    <Glass as="section" className="ov-hub__group" radius={20} data-testid={testId}>
      <button type="button" className="ov-hub__group-head" aria-expanded={open} aria-controls={`${testId}.body`} onClick={toggle}>
        <Icon name={icon} />
        <span className="ov-hub__group-title">{title}</span>
        {hint && <span className="ov-hub__group-hint">{hint}</span>}
        <Icon name={open ? 'chevron.up' : 'chevron.down'} />
      </button>
      <div id={`${testId}.body`} className="ov-hub__group-body" hidden={!open}>
        {children}
      </div>
    </Glass>
  );
}

const selectProtocolId = (state: AppState) => state.connection.protocolId;
const selectGrantedVariant = (state: AppState) => state.connection.grantedVariantId;
const selectGrantedLabel = (state: AppState) => state.connection.grantedVariantLabel;
const selectVariantsSupported = (state: AppState) => state.bootstrap.variantsSupported;

/** The summary names AmneziaWG in full; other protocols by the short names the cards use. */
export function summaryProtocolName(protocolId: string, t: (key: string) => string): string {
  if (protocolId === 'awg3') return t('settings.connection.protocolAwg3');
  if (protocolId === 'awg') return t('settings.connection.protocolAwg');
  return protocolName(protocolId, t);
}

/** The connection at a glance at the top of the hub; a press leads to the locations. */
function ConnectionSummary() {
  const t = useTranslate();
  const locale = useI18n().locale;
  const dispatch = useDispatch();
  const model = useSelector(connectModel);
  const proxyFailed = useSelector(selectSystemProxyFailed);
  const location = model.location;
  const connected = model.phase === 'connected' && !proxyFailed;
  const protocolId = useSelector(selectProtocolId);
  const masking = maskingLevelName(
    useSelector(selectGrantedVariant),
    useSelector(selectGrantedLabel),
    useSelector(selectVariantsSupported),
  );
  const maskingText = masking === null ? null : 'key' in masking ? t(masking.key) : masking.label;
  const protocol = model.phase === 'connected' && protocolId ? summaryProtocolName(protocolId, t) : null;
  // Own servers and proxies are not places on a map.
  const ground = location && !isPrivateId(location.id) ? placeGround(location) : null;
  return (
    <button
      type="button"
      className={ground ? 'ov-hub__summary ov-map-grounded' : 'ov-hub__summary'}
      data-testid="settings.selected_server"
      data-connected={connected ? 'true' : undefined}
      onClick={() => dispatch({ type: 'shell.navigateTo', tab: 'locations' })}
    >
      <Icon name={connected ? 'shield.lefthalf.filled' : 'shield'} size={28} />
      <span className="ov-hub__summary-text">
        <span className="ov-hub__summary-state">{t(model.statusTitle)}</span>
        <span className="ov-hub__summary-place">
          {location && <LocationMark countryCode={location.countryCode} selfHosted={location.selfHosted} size={18} />}
          {location ? placeName(location, locale, t('locations.selfHosted')) : t('home.selectLocation')}
        </span>
        {location && <span className="ov-hub__summary-country">{location.countryName || t('locations.selfHosted')}</span>}
        {model.phase === 'connected' && (protocol || maskingText) && (
          <span className="ov-hub__summary-protocol" data-testid="settings.selected_server.protocol">
            {protocol}
            {protocol && maskingText && ' · '}
            {maskingText && <span aria-label={t('settings.maskingLevel.active', { p1: maskingText })}>{maskingText}</span>}
          </span>
        )}
      </span>
      <Icon name="chevron.forward" />
      {ground}
    </button>
  );
}

/** The settings tab's front page: every settings page one press away, grouped by what it is about. */
export function SettingsHub({ openRoute }: { readonly openRoute: (route: string) => void }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const modeName = useSelector(selectModeName);
  const guest = useSelector(selectGuest);
  const session = useSelector(selectSession);
  // The standing depends on the clock (days left, an expiry passing): read again every minute while shown.
  const [now, setNow] = useState(Date.now);
  useInterval(() => setNow(Date.now()), MINUTE_MS, useSelector(selectSettingsActive));
  const standing = stageSummary(accountStage(session, now), session.ortavoId, t);
  const aboutHint = useSelector(selectAboutHint);
  const splitRules = useSelector(selectSplitRules);
  const proxySummary = useSelector(selectProxySummary);
  const detailText = (detail: string | undefined) => {
    if (detail === MODE_DETAIL) return modeName ? t(modeName) : undefined;
    if (detail === RULES_DETAIL)
      return splitRules === null ? t('settings.hub.ruleSets') : t('settings.splitTunnel.ruleCount', { count: splitRules });
    if (detail === PROXY_DETAIL)
      return proxySummary
        ? [t(POWER_KEYS[proxySummary.power]), t('proxy.count', { count: proxySummary.count }), proxySummary.endpoint]
            .filter((part): part is string => part !== null)
            .join(' · ')
        : undefined;
    return detail ? t(detail) : undefined;
  };
  const rows = (list: readonly HubRow[]) =>
    list.map(({ route, title, detail }) => {
      const look = ROUTE_LOOKS[route]!;
      return (
        <NavigationRow
          key={route}
          testId={`settings.row.${route}`}
          route={route}
          icon={look.icon}
          title={t(title ?? look.title)}
          detail={detailText(detail)}
          onPress={() => openRoute(route)}
        />
      );
    });
  return (
    <ScreenFrame testId="settings" title={t('settings.title')} subtitle={t('settings.hero.detailWindows')}>
      <div className="ov-hub">
        <Appearing step={0}>
          <ConnectionSummary />
        </Appearing>
        <Appearing step={1}>
          <Glass as="section" className="ov-hub__group" radius={20} data-testid="settings.card.network">
            <h2 className="ov-hub__group-title ov-hub__group-title--static">{t('settings.hub.network')}</h2>
            <div className="ov-hub__tiles">{rows(NETWORK_ROWS)}</div>
          </Glass>
        </Appearing>
        <Appearing step={2}>
          <Group testId="settings.card.application" icon="slider.horizontal.3" title={t('settings.hub.application')} byDefault>
            {rows(APPLICATION_ROWS)}
          </Group>
        </Appearing>
        <Appearing step={3}>
          <Group testId="settings.card.diagnostics" icon="stethoscope" title={t('settings.hub.diagnostics')} byDefault>
            {rows(DIAGNOSTICS_ROWS)}
          </Group>
        </Appearing>
        <Appearing step={4}>
          {guest ? (
            <SignInInvitation
              testId="invitation.account"
              title={t('auth.invitationAccountTitle')}
              detail={t('auth.invitationAccountDetail')}
              actionLabel={t('auth.signIn')}
              onAction={() => dispatch({ type: 'auth.signInPresented' })}
            />
          ) : (
            <div
              className="ov-hub__account"
              title={session.ortavoId ?? undefined}
              data-tone={standing.warning ? 'warning' : undefined}
              data-testid="settings.account"
            >
              <NavigationRow
                testId="settings.row.account"
                route="account"
                icon="person.crop.circle"
                title={t('account.title')}
                detail={standing.text || undefined}
                onPress={() => openRoute('account')}
              />
            </div>
          )}
        </Appearing>
        <Appearing step={5}>
          <Group
            testId="settings.card.about"
            icon="info.circle"
            title={t('settings.about.section')}
            hint={'key' in aboutHint ? t(aboutHint.key) : aboutHint.text}
            byDefault={false}
          >
            <UpdateCard />
            <details className="ov-hub__licences" data-testid="settings.licences">
              <summary>{t('settings.about.licensesWindows')}</summary>
              <p>{t('settings.about.attribution')}</p>
            </details>
            <button
              type="button"
              className="ov-hub__link"
              data-testid="settings.website"
              onClick={() => dispatch({ type: 'shell.websiteRequested' })}
            >
              {t('tray.website')} ↗
            </button>
          </Group>
        </Appearing>
      </div>
    </ScreenFrame>
  );
}
