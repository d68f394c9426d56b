import { useState } from 'react';
import { AdvisoryNotice, InlineError, SkeletonRows } from '../../design';
import { useI18n, useTranslate } from '../../i18n';
import { useDispatch, useSelector } from '../../store/hooks';
import { rotationInProgress, type Proxy } from '../../store/records/proxy';
import { canCommand } from '../../store/slices/connection';
import { checkFor, credentialsFor, isExpired, isExpiring } from '../../store/slices/proxies';
import type { AppState } from '../../store/state';
import { SceneAction, SceneCard, SceneCardTop, SceneChoice, SceneChoices, SceneFold, SceneSection } from '../scene/scene';
import { useErrorText } from '../shell/use-error-text';
import { CountryLabel } from './CountryLabel';
import { ProxyCredentialsForm } from './ProxyCredentialsForm';
import { useExpiryText } from './ProxyList';
import { ProxyRoute } from './ProxyRoute';
import { RotationCard } from './ProxyRotationCard';
import { ProxySettings, RemoveDialog } from './ProxySettings';
import {
  checkOutcome,
  endpointText,
  MENU_PROTOCOL_KEYS,
  POWER_KEYS,
  proxyLocationId,
  proxyPower,
  redactedRotationUrl,
  routeLegs,
  ROW_PROTOCOL_KEYS,
} from './proxy-view';

const selectProxies = (state: AppState) => state.proxies;
const selectConnection = (state: AppState) => state.connection;

const doorName = (t: (key: string) => string, door: string) => t(ROW_PROTOCOL_KEYS[door] ?? 'proxy.row.protocol.socks5');

/** A fold's own open state: the profile's folds start closed each time it is shown. */
function useFold() {
  const [open, setOpen] = useState(false);
  return { open, onToggle: () => setOpen((was) => !was) };
}

/** One proxy: its power, doors, tools, rotation, access, settings and sharing. */
export function ProxyProfile({ proxy }: { readonly proxy: Proxy }) {
  const t = useTranslate();
  const i18n = useI18n();
  const dispatch = useDispatch();
  const slice = useSelector(selectProxies);
  const access = useFold();
  const settings = useFold();
  const [rotationOpen, setRotationOpen] = useState(false);
  const expiryText = useExpiryText();
  const check = checkFor(slice, proxy.id);
  const rotation = slice.rotation?.accessId === proxy.id ? slice.rotation : null;
  const preferred = proxy.doors.find((door) => door.door === proxy.preferredDoor) ?? null;
  const words = useErrorText();
  const checkText = (found: NonNullable<typeof check>) => {
    const outcome = checkOutcome(found);
    if (outcome === 'running') return t('proxy.detail.checkRunning');
    if (outcome === 'failed') return words(found.failure!);
    if (outcome === 'reached') return t('proxy.detail.checkOk', { p1: String(found.elapsedMs), p2: found.address });
    return t('proxy.detail.checkFailed');
  };

  if (slice.detailLoading && !slice.detail) return <SkeletonRows count={2} />;
  const detail = slice.detail?.proxy.id === proxy.id ? slice.detail : null;
  const until =
    proxy.expiry.expiresAt !== null && Number.isFinite(Date.parse(proxy.expiry.expiresAt))
      ? new Intl.DateTimeFormat(i18n.locale, { day: 'numeric', month: 'long', year: 'numeric' }).format(Date.parse(proxy.expiry.expiresAt))
      : expiryText(proxy.expiry).text;

  return (
    <div className="scene-page ov-proxy">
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
        <SceneSection icon="arrow.triangle.swap" title={t('proxyProfile.protocol')} testId="proxy.doors">
          <SceneChoices label={t('proxyProfile.protocol')}>
            {proxy.doors.map((door) => (
              <SceneChoice
                key={door.door}
                testId={`proxy.door.${door.door}`}
                title={t(MENU_PROTOCOL_KEYS[door.door] ?? 'proxy.mode.socks5')}
                detail={t('proxy.row.port', { p1: String(door.port) })}
                selected={door.door === proxy.preferredDoor}
                disabled={slice.busy.includes(proxy.id)}
                onSelect={() => {
                  if (door.door !== proxy.preferredDoor) dispatch({ type: 'proxy.doorChosen', proxyId: proxy.id, door: door.door });
                }}
              />
            ))}
          </SceneChoices>
        </SceneSection>
      )}
      <SceneSection icon="waveform.path.ecg" title={t('proxy.tools.section')} testId="proxy.tools">
        <div className="ov-proxy__actions">
          <SceneAction
            testId="proxy.check"
            tone="quiet"
            icon="waveform.path.ecg"
            disabled={check?.running === true}
            onClick={() => dispatch({ type: 'proxy.checkRequested', proxyId: proxy.id })}
          >
            {t('proxyProfile.check')}
          </SceneAction>
          {proxy.rotationAvailable && (
            <SceneAction testId="proxy.rotation.open" tone="quiet" icon="arrow.triangle.2.circlepath" onClick={() => setRotationOpen(true)}>
              {t('proxy.rotation.action')}
            </SceneAction>
          )}
        </div>
        {check && (
          <p className="ov-proxy__check" role="status" data-testid="proxy.checkResult" data-outcome={checkOutcome(check)}>
            {checkText(check)}
          </p>
        )}
        {(rotationOpen || rotationInProgress(rotation)) && <RotationCard proxyId={proxy.id} rotation={rotation} />}
      </SceneSection>
      <p className="ov-proxy__until">
        {t('proxyProfile.until')} {until}
      </p>
      <SceneFold testId="proxy.access" icon="key.horizontal" title={t('proxyProfile.access')} {...access}>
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
          <SceneAction
            testId="proxy.replaceCredentials"
            tone="quiet"
            icon="key.horizontal"
            onClick={() => dispatch({ type: 'proxy.credentialsOpened', proxyId: proxy.id })}
          >
            {t('proxy.detail.replaceCredentials')}
          </SceneAction>
        )}
      </SceneFold>
      <SceneFold testId="proxy.settings" icon="gearshape" title={t('proxyProfile.settings')} {...settings}>
        <ProxySettings proxy={proxy} slice={slice} />
      </SceneFold>
      {slice.pendingForgetId === proxy.id && <RemoveDialog proxy={proxy} />}
    </div>
  );
}

function PowerCard({ proxy }: { readonly proxy: Proxy }) {
  const t = useTranslate();
  const i18n = useI18n();
  const dispatch = useDispatch();
  const connection = useSelector(selectConnection);
  const slice = useSelector(selectProxies);
  const power = proxyPower(proxy, connection);
  const preferred = proxy.doors.find((door) => door.door === proxy.preferredDoor);
  const on = power === 'on' || power === 'connecting';
  const moving = power === 'connecting' || power === 'disconnecting';
  const disabled = !canCommand(connection) || moving || (isExpired(proxy) && power === 'off');
  const elsewhere =
    connection.locationId !== null && connection.locationId !== proxyLocationId(proxy) && connection.reported === 'connected'
      ? slice.proxies.find((other) => proxyLocationId(other) === connection.locationId)
      : undefined;
  const check = checkFor(slice, proxy.id);
  return (
    <SceneCard className="ov-proxy__power">
      <SceneCardTop
        icon="network"
        tone={power === 'on' ? 'protected' : power === 'off' ? 'neutral' : 'accent'}
        eyebrow={proxy.countryCode ? <CountryLabel code={proxy.countryCode} locale={i18n.locale} /> : t('country.notChosen')}
        title={<span data-testid="proxy.power">{t(POWER_KEYS[power])}</span>}
        aside={<span className="ov-text-mono">{endpointText(proxy) ?? (proxy.host || '—')}</span>}
      />
      <ProxyRoute node={preferred ? `${doorName(t, preferred.door)} · ${preferred.port}` : undefined} legs={routeLegs(power, check)} />
      <SceneAction
        testId="proxy.connect"
        block
        tone={on ? 'neutral' : 'key'}
        danger={on}
        disabled={disabled}
        onClick={() =>
          dispatch(
            on ? { type: 'connection.disconnectRequested' } : { type: 'connection.connectRequested', locationId: proxyLocationId(proxy) },
          )
        }
      >
        {moving ? t(POWER_KEYS[power]) : on ? t('home.disconnect') : t('home.connect')}
      </SceneAction>
      {elsewhere && <p className="ov-proxy__note">{t('proxy.detail.activeElsewhere', { p1: elsewhere.displayName || elsewhere.host })}</p>}
    </SceneCard>
  );
}
