import { useEffect, useMemo, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { Button, CopyButton, Glass, InlineError, SkeletonRows, AdvisoryNotice, ToggleRow } from '../../design';
import { useI18n, useTranslate } from '../../i18n';
import { useDispatch, useSelector } from '../../store/hooks';
import type { Proxy, ProxyRotation } from '../../store/records/proxy';
import { rotationInProgress } from '../../store/records/proxy';
import { canCommand } from '../../store/slices/connection';
import { checkFor, credentialsFor, isExpired, isExpiring, type ProxiesSlice } from '../../store/slices/proxies';
import type { AppState } from '../../store/state';
import { Fold } from '../shell/Fold';
import { useErrorText } from '../shell/use-error-text';
import { useEscape } from '../shell/use-escape';
import { countries, countryName, flagOf, matchCountry } from './country-names';
import { ProxyCredentialsForm } from './ProxyCredentialsForm';
import { RoutePicture, useExpiryText } from './ProxyList';
import { endpointText, MENU_PROTOCOL_KEYS, POWER_KEYS, proxyLocationId, proxyPower, redactedRotationUrl, ROW_PROTOCOL_KEYS } from './proxy-view';

const selectProxies = (state: AppState) => state.proxies;
const selectConnection = (state: AppState) => state.connection;
const selectSelectedLocation = (state: AppState) => state.catalog.selectedLocationId;
const selectLocations = (state: AppState) => state.catalog.locations;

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
          <Button testId="proxy.check" tier="secondary" icon="waveform.path.ecg" disabled={check?.running === true} onClick={() => dispatch({ type: 'proxy.checkRequested', proxyId: proxy.id })}>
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
          <dd className="ov-text-mono">{proxy.doors.length === 0 ? '—' : proxy.doors.map((door) => `${doorName(t, door.door)} · ${door.port}`).join(' / ')}</dd>
          <dt>{t('proxy.detail.credentials')}</dt>
          <dd>{detail?.username ?? (proxy.hasCredentials ? t('proxy.detail.credentialsStoredWindows') : t('proxy.detail.credentialsAbsent'))}</dd>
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
          <Button testId="proxy.replaceCredentials" tier="secondary" icon="key.horizontal" onClick={() => dispatch({ type: 'proxy.credentialsOpened', proxyId: proxy.id })}>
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
          dispatch(on ? { type: 'connection.disconnectRequested' } : { type: 'connection.connectRequested', locationId: proxyLocationId(proxy) })
        }
      >
        {moving ? t(POWER_KEYS[power]) : on ? t('home.disconnect') : t('home.connect')}
      </Button>
      {elsewhere && <p className="ov-proxy__note">{t('proxy.detail.activeElsewhere', { p1: elsewhere.displayName || elsewhere.host })}</p>}
    </Glass>
  );
}

function rotationTitle(rotation: ProxyRotation | null): string {
  if (!rotation || (rotation.phase === 'idle' && !rotation.last)) return 'proxy.rotation.idleTitle';
  const phases: Readonly<Record<string, string>> = {
    measuring_before: 'proxy.rotation.checkingBefore',
    requesting: 'proxy.rotation.sending',
    settling: 'proxy.rotation.waiting',
    measuring_after: 'proxy.rotation.checkingAfter',
    cooldown: 'proxy.rotation.cooldownTitle',
  };
  if (phases[rotation.phase]) return phases[rotation.phase]!;
  const outcome = rotation.last?.outcome;
  if (outcome === 'cancelled_by_user') return 'proxy.rotation.cancelled';
  if (outcome === 'refused') return 'proxy.rotation.providerHint.denied';
  if (outcome === 'refused_by_cooldown') return 'proxy.rotation.cooldownTitle';
  if (outcome === 'timed_out') return 'proxy.rotation.error.transportTimeout';
  if (rotation.last?.verdict === 'changed') return 'proxy.rotation.verdictChanged';
  if (rotation.last?.verdict === 'unchanged') return 'proxy.rotation.verdictUnchanged';
  return 'proxy.rotation.verdictUnknown';
}

function answerKey(rotation: ProxyRotation | null): string | null {
  const answer = rotation?.answer ?? rotation?.last?.answer ?? null;
  if (!answer) return null;
  const hints: Readonly<Record<string, string>> = {
    too_early: 'proxy.rotation.providerHint.tooEarly',
    denied: 'proxy.rotation.providerHint.denied',
    error: 'proxy.rotation.providerHint.error',
    ok: 'proxy.rotation.providerHint.ok',
  };
  if (answer.hint && hints[answer.hint]) return hints[answer.hint]!;
  return answer.statusCode !== null && answer.statusCode >= 400 ? 'proxy.rotation.providerHint.error' : 'proxy.rotation.outcome.answered';
}

function RotationCard({ proxyId, rotation }: { readonly proxyId: string; readonly rotation: ProxyRotation | null }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const running = rotationInProgress(rotation);
  const answer = answerKey(rotation);
  return (
    <section className="ov-proxy__rotation" data-testid="proxy.rotation" aria-live="polite">
      <h3 className="ov-proxy__heading">{t('proxy.rotation.title')}</h3>
      <p data-testid="proxy.rotation.state">{t(rotationTitle(rotation))}</p>
      {answer && <p className="ov-proxy__hint">{t(answer)}</p>}
      {rotation?.last?.after?.address && <p className="ov-text-mono">{rotation.last.after.address}</p>}
      <div className="ov-proxy__actions">
        {running && (
          <Button testId="proxy.rotation.cancel" tier="secondary" onClick={() => dispatch({ type: 'proxy.rotateCancelRequested', proxyId })}>
            {t('proxy.rotation.cancel')}
          </Button>
        )}
        <Button testId="proxy.rotation.skip" tier="tertiary" disabled={running} onClick={() => dispatch({ type: 'proxy.rotationSkipRequested', proxyId })}>
          {t('proxy.rotation.skipProbe')}
        </Button>
        <Button testId="proxy.rotation.run" disabled={running} onClick={() => dispatch({ type: 'proxy.rotateRequested', proxyId })}>
          {rotation?.last ? t('proxy.rotation.actionAgain') : t('proxy.rotation.action')}
        </Button>
      </div>
    </section>
  );
}

function limitationItems(door: string | null): { title: string; items: string[] } {
  if (door === null) {
    return { title: 'proxy.limitations.sectionWindows', items: ['proxy.limitations.socks5UdpWindows', 'proxy.limitations.tcpOnlyWindows', 'proxy.limitations.namesWindows'] };
  }
  if (door === 'socks5') {
    return { title: 'proxy.limitations.sectionWindows', items: ['proxy.limitations.socks5UdpWindows', 'proxy.limitations.socks5NoUdpWindows', 'proxy.limitations.namesWindows'] };
  }
  return {
    title: 'proxy.limitations.section',
    items: ['proxy.limitations.udp', 'proxy.limitations.calls', 'proxy.limitations.dns', door === 'socks4' ? 'proxy.limitations.socks4Windows' : 'proxy.limitations.httpConnect'],
  };
}

function ProxySettings({ proxy, slice }: { readonly proxy: Proxy; readonly slice: ProxiesSlice }) {
  const t = useTranslate();
  const i18n = useI18n();
  const dispatch = useDispatch();
  const connection = useSelector(selectConnection);
  const selectedLocation = useSelector(selectSelectedLocation);
  const locations = useSelector(selectLocations);
  const [picking, setPicking] = useState(false);
  const locationId = proxyLocationId(proxy);
  const active = selectedLocation === locationId;
  const choosable = locations.some((location) => location.id === locationId);
  const limitations = limitationItems(proxy.preferredDoor);
  const document = slice.document?.proxyId === proxy.id ? slice.document : null;
  const on = proxyPower(proxy, connection) === 'on';
  return (
    <div className="ov-proxy__settings">
      <h3 className="ov-proxy__heading">{t('proxy.detail.homeSection')}</h3>
      <ToggleRow
        testId="proxy.pin"
        title={t('proxy.detail.pinToHome')}
        detail={t('proxy.detail.pinToHome.detail')}
        checked={proxy.pinnedToHome}
        onChange={(pinned) => dispatch({ type: 'proxy.pinToggled', proxyId: proxy.id, pinned })}
      />
      <button type="button" className="ov-proxy__country-row" data-testid="proxy.country" onClick={() => setPicking(true)}>
        <span>{t('country.title')}</span>
        <span>{proxy.countryCode ? `${flagOf(proxy.countryCode)} ${countryName(proxy.countryCode, i18n.locale)}` : t('country.notChosen')}</span>
      </button>
      {picking && (
        <CountryPicker
          onCancel={() => setPicking(false)}
          onChoose={(countryCode) => {
            setPicking(false);
            dispatch({ type: 'proxy.countrySubmitted', proxyId: proxy.id, countryCode });
          }}
        />
      )}
      <section className="ov-proxy__limits">
        <h3 className="ov-proxy__heading">{t(limitations.title)}</h3>
        <ul>
          {limitations.items.map((key) => (
            <li key={key}>{t(key)}</li>
          ))}
        </ul>
        {proxy.preferredDoor === 'socks5' && on && (
          <p>{connection.carriesDatagrams ? t('proxy.limitations.udpLiveOnWindows') : t('proxy.limitations.udpLiveOffWindows')}</p>
        )}
      </section>
      <div className="ov-proxy__actions">
        <Button testId="proxy.makeActive" tier="secondary" disabled={active || !choosable} onClick={() => dispatch({ type: 'catalog.locationChosen', locationId })}>
          {active ? t('proxy.active') : t('proxy.detail.makeActive')}
        </Button>
        <Button testId="proxy.share" tier="secondary" icon="square.and.arrow.up" disabled={slice.busy.includes(proxy.id)} onClick={() => dispatch({ type: 'proxy.shareRequested', proxyId: proxy.id })}>
          {t('proxy.detail.share')}
        </Button>
        <Button testId="proxy.remove" tier="tertiary" emphasis="danger" onClick={() => dispatch({ type: 'proxy.forgetRequested', proxyId: proxy.id })}>
          {t('proxy.detail.remove')}
        </Button>
      </div>
      {document && (
        <section className="ov-proxy__share" data-testid="proxy.shareCard">
          <AdvisoryNotice tone="warning">{t('proxy.detail.shareWarning')}</AdvisoryNotice>
          <pre className="ov-proxy__document ov-text-mono">{document.text}</pre>
          {document.copyFailure && (
            <InlineError testId="proxy.share.copyFailure" onDismiss={() => dispatch({ type: 'proxy.documentCopyFailureDismissed' })}>
              {t('handoff.text.copyFailed')}
            </InlineError>
          )}
          <div className="ov-proxy__actions">
            <CopyButton
              testId="proxy.share.copy"
              text={document.text}
              label={t('handoff.text.copy')}
              write={async (text) => {
                dispatch({ type: 'proxy.documentCopied', text });
              }}
            />
            <Button testId="proxy.share.done" onClick={() => dispatch({ type: 'proxy.documentDismissed' })}>
              {t('common.done')}
            </Button>
          </div>
        </section>
      )}
    </div>
  );
}

function CountryPicker({ onChoose, onCancel }: { readonly onChoose: (code: string) => void; readonly onCancel: () => void }) {
  const t = useTranslate();
  const i18n = useI18n();
  const [query, setQuery] = useState('');
  const all = useMemo(() => countries(i18n.locale), [i18n.locale]);
  const shown = all.filter((country) => matchCountry(country, query));
  const search = useRef<HTMLInputElement>(null);
  const picker = useEscape<HTMLDivElement>(onCancel);
  useEffect(() => search.current?.focus(), []);
  return (
    <div ref={picker} className="ov-proxy__picker" role="dialog" aria-label={t('country.title')} data-testid="proxy.countryPicker">
      <input ref={search} type="search" className="ov-proxies__search" aria-label={t('country.search')} placeholder={t('country.search')} value={query} onChange={(event) => setQuery(event.currentTarget.value)} />
      <ul className="ov-proxy__countries">
        <li>
          <button type="button" onClick={() => onChoose('')}>
            {t('country.none')}
          </button>
        </li>
        {shown.map((country) => (
          <li key={country.code}>
            <button type="button" data-testid={`proxy.countryPicker.${country.code}`} onClick={() => onChoose(country.code)}>
              {flagOf(country.code)} {country.name}
            </button>
          </li>
        ))}
      </ul>
      {shown.length === 0 && <p>{t('country.nothingFound')}</p>}
      <Button testId="proxy.countryPicker.cancel" tier="secondary" onClick={onCancel}>
        {t('common.cancel')}
      </Button>
    </div>
  );
}

function RemoveDialog({ proxy }: { readonly proxy: Proxy }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const cancel = useRef<HTMLButtonElement>(null);
  const dialog = useEscape<HTMLDivElement>(() => dispatch({ type: 'proxy.forgetCancelled' }));
  useEffect(() => {
    const returnTo = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    cancel.current?.focus();
    return () => returnTo?.focus();
  }, []);
  // Over the whole window, outside the screens that the shell makes inert while it is open.
  return createPortal(
    <div className="ov-confirmation__scrim">
      <div
        ref={dialog}
        className="ov-confirmation"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="proxy.remove.title"
        data-testid="proxy.removeConfirm"
        data-destructive="true"
      >
        <h2 id="proxy.remove.title" className="ov-confirmation__title">
          {t('proxy.detail.removeConfirmTitle')}
        </h2>
        <p className="ov-confirmation__message">{t('proxy.detail.removeConfirmDetail')}</p>
        <div className="ov-confirmation__actions">
          <button ref={cancel} type="button" className="ov-button ov-button--secondary" data-testid="proxy.removeConfirm.cancel" onClick={() => dispatch({ type: 'proxy.forgetCancelled' })}>
            <span className="ov-button__label">{t('common.cancel')}</span>
          </button>
          <Button testId="proxy.removeConfirm.confirm" tier="tertiary" emphasis="danger" onClick={() => dispatch({ type: 'proxy.forgetConfirmed', proxyId: proxy.id })}>
            {t('proxy.detail.remove')}
          </Button>
        </div>
      </div>
    </div>,
    document.body,
  );
}
