import { useState } from 'react';
import { AdvisoryNotice, Button, Glass, InlineError, SkeletonRows } from '../../design';
import { useI18n, useTranslate } from '../../i18n';
import { useDispatch, useSelector } from '../../store/hooks';
import { rotationInProgress, type Proxy } from '../../store/records/proxy';
import { canCommand } from '../../store/slices/connection';
import { checkFor, credentialsFor, isExpired, isExpiring } from '../../store/slices/proxies';
import type { AppState } from '../../store/state';
import { Fold } from '../shell/Fold';
import { useErrorText } from '../shell/use-error-text';
import { countryName, flagOf } from './country-names';
import { ProxyCredentialsForm } from './ProxyCredentialsForm';
import { RoutePicture, useExpiryText } from './ProxyList';
import { RotationCard } from './ProxyRotationCard';
import { ProxySettings, RemoveDialog } from './ProxySettings';
import {
  endpointText,
  MENU_PROTOCOL_KEYS,
  POWER_KEYS,
  proxyLocationId,
  proxyPower,
  redactedRotationUrl,
  ROW_PROTOCOL_KEYS,
} from './proxy-view';

const selectProxies = (state: AppState) => state.proxies;
const selectConnection = (state: AppState) => state.connection;

const doorName = (t: (key: string) => string, door: string) => t(ROW_PROTOCOL_KEYS[door] ?? 'proxy.row.protocol.socks5');

/** One proxy: its power, doors, tools, rotation, access, settings and sharing. */
export function ProxyProfile({ proxy }: { readonly proxy: Proxy }) {
  const t = useTranslate();
  const i18n = useI18n();
  const dispatch = useDispatch();
  const slice = useSelector(selectProxies);
  const [accessOpen, setAccessOpen] = useState(false);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [rotationOpen, setRotationOpen] = useState(false);
  const expiryText = useExpiryText();
  const check = checkFor(slice, proxy.id);
  const rotation = slice.rotation?.accessId === proxy.id ? slice.rotation : null;
  const preferred = proxy.doors.find((door) => door.door === proxy.preferredDoor) ?? null;
  const words = useErrorText();

  if (slice.detailLoading && !slice.detail) return <SkeletonRows count={2} />;
  const detail = slice.detail?.proxy.id === proxy.id ? slice.detail : null;
  const until =
    proxy.expiry.expiresAt !== null && Number.isFinite(Date.parse(proxy.expiry.expiresAt))
      ? new Intl.DateTimeFormat(i18n.locale, { day: 'numeric', month: 'long', year: 'numeric' }).format(Date.parse(proxy.expiry.expiresAt))
      : expiryText(proxy.expiry).text;

  return (
    <div className="ov-proxy">
      {slice.failure && (
        <InlineError testId="proxy.failure" onDismiss={() => dispatch({ type: 'proxy.failureDismissed' })}>
          {words(slice.failure)}
        </InlineError>
      )}
      {isExpired(proxy) ? (
        <AdvisoryNotice tone="failure">{t('proxy.detail.expiredWarning')}</AdvisoryNotice>
      ) : (
        isExpiring(proxy) && <AdvisoryNotice tone="warning">{t('proxy.detail.expiryWarning')}</AdvisoryNotice>
      )}
      <PowerCard proxy={proxy} />
      {proxy.doors.length >= 2 && preferred && (
        <Glass as="section" className="ov-proxy__card" radius={20}>
          <h2 className="ov-proxy__heading">{t('proxyProfile.protocol')}</h2>
          <div role="radiogroup" aria-label={t('proxyProfile.protocol')} className="ov-proxy__doors">
            {proxy.doors.map((door) => (
              <label key={door.door} className="ov-proxy__door" data-selected={door.door === proxy.preferredDoor || undefined}>
                <input
                  type="radio"
                  name={`door-${proxy.id}`}
                  data-testid={`proxy.door.${door.door}`}
                  checked={door.door === proxy.preferredDoor}
                  disabled={slice.busy.includes(proxy.id)}
                  onChange={() => dispatch({ type: 'proxy.doorChosen', proxyId: proxy.id, door: door.door })}
                />
                <span>{t(MENU_PROTOCOL_KEYS[door.door] ?? 'proxy.mode.socks5')}</span>
                <span className="ov-proxy__door-port">{t('proxy.row.port', { p1: String(door.port) })}</span>
              </label>
            ))}
          </div>
        </Glass>
      )}
      <Glass as="section" className="ov-proxy__card" radius={20}>
        <h2 className="ov-proxy__heading">{t('proxy.tools.section')}</h2>
        <div className="ov-proxy__actions">
          <Button
            testId="proxy.check"
            tier="secondary"
            icon="waveform.path.ecg"
            disabled={check?.running === true}
            onClick={() => dispatch({ type: 'proxy.checkRequested', proxyId: proxy.id })}
          >
            {t('proxyProfile.check')}
          </Button>
          {proxy.rotationAvailable && (
            <Button testId="proxy.rotation.open" tier="secondary" icon="arrow.triangle.2.circlepath" onClick={() => setRotationOpen(true)}>
              {t('proxy.rotation.action')}
            </Button>
          )}
        </div>
        {check && (
          <p className="ov-proxy__check" role="status" data-testid="proxy.checkResult">
            {check.running
              ? t('proxy.detail.checkRunning')
              : check.failure
                ? words(check.failure)
                : check.kind === 'measured' && check.address !== ''
                  ? t('proxy.detail.checkOk', { p1: String(check.elapsedMs), p2: check.address })
                  : t('proxy.detail.checkFailed')}
          </p>
        )}
        {(rotationOpen || rotationInProgress(rotation)) && <RotationCard proxyId={proxy.id} rotation={rotation} />}
      </Glass>
      <p className="ov-proxy__until">
        {t('proxyProfile.until')} {until}
      </p>
      <Fold testId="proxy.access" title={t('proxyProfile.access')} open={accessOpen} onToggle={setAccessOpen}>
        <dl className="ov-proxy__facts">
          <dt>{t('proxy.detail.endpoints')}</dt>
          <dd className="ov-text-mono">
            {proxy.doors.length === 0 ? '—' : proxy.doors.map((door) => `${doorName(t, door.door)} · ${door.port}`).join(' / ')}
          </dd>
          <dt>{t('proxy.detail.credentials')}</dt>
          <dd>
            {detail?.username ?? (proxy.hasCredentials ? t('proxy.detail.credentialsStoredWindows') : t('proxy.detail.credentialsAbsent'))}
          </dd>
          <dt>{t('proxy.detail.rotationUrl')}</dt>
          <dd data-testid="proxy.rotationUrl">
            {detail?.rotationUrl ? (
              <>
                <span className="ov-text-mono">{redactedRotationUrl(detail.rotationUrl)}</span> {t('proxy.rotation.urlRedacted')}
              </>
            ) : (
              t('proxy.rotation.unavailableTitle')
            )}
          </dd>
          <dt>{t('proxy.detail.expires')}</dt>
          <dd>{[expiryText(proxy.expiry).text, proxy.expiry.raw].filter(Boolean).join(' · ')}</dd>
        </dl>
        {credentialsFor(slice, proxy.id) ? (
          <ProxyCredentialsForm form={credentialsFor(slice, proxy.id)!} />
        ) : (
          <Button
            testId="proxy.replaceCredentials"
            tier="secondary"
            icon="key.horizontal"
            onClick={() => dispatch({ type: 'proxy.credentialsOpened', proxyId: proxy.id })}
          >
            {t('proxy.detail.replaceCredentials')}
          </Button>
        )}
      </Fold>
      <Fold testId="proxy.settings" title={t('proxyProfile.settings')} open={settingsOpen} onToggle={setSettingsOpen}>
        <ProxySettings proxy={proxy} slice={slice} />
      </Fold>
      {slice.pendingForgetId === proxy.id && <RemoveDialog proxy={proxy} />}
    </div>
  );
}

function PowerCard({ proxy }: { readonly proxy: Proxy }) {
  const t = useTranslate();
  const i18n = useI18n();
  const dispatch = useDispatch();
  const connection = useSelector(selectConnection);
  const proxies = useSelector(selectProxies).proxies;
  const power = proxyPower(proxy, connection);
  const preferred = proxy.doors.find((door) => door.door === proxy.preferredDoor);
  const on = power === 'on' || power === 'connecting';
  const moving = power === 'connecting' || power === 'disconnecting';
  const disabled = !canCommand(connection) || moving || (isExpired(proxy) && power === 'off');
  const elsewhere =
    connection.locationId !== null && connection.locationId !== proxyLocationId(proxy) && connection.reported === 'connected'
      ? proxies.find((other) => proxyLocationId(other) === connection.locationId)
      : undefined;
  return (
    <Glass as="section" className="ov-proxy__power" radius={24} data-power={power}>
      <p className="ov-proxy__country">
        {proxy.countryCode ? `${flagOf(proxy.countryCode)} ${countryName(proxy.countryCode, i18n.locale)}` : t('country.notChosen')}
      </p>
      <p className="ov-proxy__power-text" data-testid="proxy.power">
        {t(POWER_KEYS[power])}
      </p>
      <p className="ov-proxy__endpoint ov-text-mono">{endpointText(proxy) ?? (proxy.host || '—')}</p>
      <RoutePicture node={preferred ? `${doorName(t, preferred.door)} · ${preferred.port}` : undefined} />
      <Button
        testId="proxy.connect"
        block
        emphasis={on ? 'danger' : 'neutral'}
        disabled={disabled}
        onClick={() =>
          dispatch(
            on ? { type: 'connection.disconnectRequested' } : { type: 'connection.connectRequested', locationId: proxyLocationId(proxy) },
          )
        }
      >
        {moving ? t(POWER_KEYS[power]) : on ? t('home.disconnect') : t('home.connect')}
      </Button>
      {elsewhere && <p className="ov-proxy__note">{t('proxy.detail.activeElsewhere', { p1: elsewhere.displayName || elsewhere.host })}</p>}
    </Glass>
  );
}
