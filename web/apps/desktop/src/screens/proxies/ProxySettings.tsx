import { useEffect, useMemo, useRef, useState } from 'react';
import { AdvisoryNotice, Flag, InlineError, ToggleRow, useFieldEscape } from '../../design';
import { useI18n, useTranslate } from '../../i18n';
import { useDispatch, useSelector } from '../../store/hooks';
import type { Proxy } from '../../store/records/proxy';
import type { ProxiesSlice } from '../../store/slices/proxies';
import type { AppState } from '../../store/state';
import { Question } from '../overlays/Dialogs';
import { SceneAction, SceneCard, SceneCardTop, SceneCopyAction, SceneTile } from '../scene/scene';
import { countries, matchCountry } from './country-names';
import { CountryLabel } from './CountryLabel';
import { proxyLocationId, proxyPower } from './proxy-view';

const selectConnection = (state: AppState) => state.connection;
const selectSelectedLocation = (state: AppState) => state.catalog.selectedLocationId;
const selectLocations = (state: AppState) => state.catalog.locations;

function limitationItems(door: string | null): { title: string; items: string[] } {
  if (door === null) {
    return {
      title: 'proxy.limitations.sectionWindows',
      items: ['proxy.limitations.socks5UdpWindows', 'proxy.limitations.tcpOnlyWindows', 'proxy.limitations.namesWindows'],
    };
  }
  if (door === 'socks5') {
    return {
      title: 'proxy.limitations.sectionWindows',
      items: ['proxy.limitations.socks5UdpWindows', 'proxy.limitations.socks5NoUdpWindows', 'proxy.limitations.namesWindows'],
    };
  }
  return {
    title: 'proxy.limitations.section',
    items: [
      'proxy.limitations.udp',
      'proxy.limitations.calls',
      'proxy.limitations.dns',
      door === 'socks4' ? 'proxy.limitations.socks4Windows' : 'proxy.limitations.httpConnect',
    ],
  };
}

export function ProxySettings({ proxy, slice }: { readonly proxy: Proxy; readonly slice: ProxiesSlice }) {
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
        <SceneTile icon="flag" size="small" />
        <span className="ov-proxy__country-title">{t('country.title')}</span>
        <span>{proxy.countryCode ? <CountryLabel code={proxy.countryCode} locale={i18n.locale} /> : t('country.notChosen')}</span>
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
      <SceneCard haze={false} className="ov-proxy__limits">
        <SceneCardTop icon="info.circle" title={t(limitations.title)} />
        <ul>
          {limitations.items.map((key) => (
            <li key={key}>{t(key)}</li>
          ))}
        </ul>
        {proxy.preferredDoor === 'socks5' && on && (
          <p>{connection.carriesDatagrams ? t('proxy.limitations.udpLiveOnWindows') : t('proxy.limitations.udpLiveOffWindows')}</p>
        )}
      </SceneCard>
      <div className="ov-proxy__actions">
        <SceneAction
          testId="proxy.makeActive"
          tone="quiet"
          icon="checkmark.circle"
          disabled={active || !choosable}
          onClick={() => dispatch({ type: 'catalog.locationChosen', locationId })}
        >
          {active ? t('proxy.active') : t('proxy.detail.makeActive')}
        </SceneAction>
        <SceneAction
          testId="proxy.share"
          tone="quiet"
          icon="square.and.arrow.up"
          disabled={slice.busy.includes(proxy.id)}
          onClick={() => dispatch({ type: 'proxy.shareRequested', proxyId: proxy.id })}
        >
          {t('proxy.detail.share')}
        </SceneAction>
        <SceneAction
          testId="proxy.remove"
          danger
          icon="trash"
          onClick={() => dispatch({ type: 'proxy.forgetRequested', proxyId: proxy.id })}
        >
          {t('proxy.detail.remove')}
        </SceneAction>
      </div>
      {document && (
        <SceneCard className="ov-proxy__share">
          <div className="ov-proxy__share-body" data-testid="proxy.shareCard">
            <AdvisoryNotice tone="warning">{t('proxy.detail.shareWarning')}</AdvisoryNotice>
            <pre className="ov-proxy__document ov-text-mono">{document.text}</pre>
            {document.copyFailure && (
              <InlineError testId="proxy.share.copyFailure" onDismiss={() => dispatch({ type: 'proxy.documentCopyFailureDismissed' })}>
                {t('handoff.text.copyFailed')}
              </InlineError>
            )}
            <div className="ov-proxy__actions">
              {/* A failed copy renews the button, so it does not go on saying the text was copied. */}
              <SceneCopyAction
                key={document.copyFailure ? 'failed' : 'copy'}
                testId="proxy.share.copy"
                text={document.text}
                label={t('handoff.text.copy')}
                copiedLabel={t('handoff.text.copied')}
                write={async (text) => {
                  dispatch({ type: 'proxy.documentCopied', text });
                }}
              />
              <SceneAction testId="proxy.share.done" onClick={() => dispatch({ type: 'proxy.documentDismissed' })}>
                {t('common.done')}
              </SceneAction>
            </div>
          </div>
        </SceneCard>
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
  const picker = useFieldEscape<HTMLDivElement>(onCancel);
  useEffect(() => search.current?.focus(), []);
  return (
    <div ref={picker} className="ov-proxy__picker" role="dialog" aria-label={t('country.title')} data-testid="proxy.countryPicker">
      <input
        ref={search}
        type="search"
        className="ov-proxies__search"
        aria-label={t('country.search')}
        placeholder={t('country.search')}
        value={query}
        onChange={(event) => setQuery(event.currentTarget.value)}
      />
      <ul className="ov-proxy__countries">
        <li>
          <button type="button" onClick={() => onChoose('')}>
            {t('country.none')}
          </button>
        </li>
        {shown.map((country) => (
          <li key={country.code}>
            <button type="button" data-testid={`proxy.countryPicker.${country.code}`} onClick={() => onChoose(country.code)}>
              <span className="ov-proxy__country-label">
                <Flag code={country.code} size={18} />
                {country.name}
              </span>
            </button>
          </li>
        ))}
      </ul>
      {shown.length === 0 && <p>{t('country.nothingFound')}</p>}
      <SceneAction testId="proxy.countryPicker.cancel" tone="quiet" onClick={onCancel}>
        {t('common.cancel')}
      </SceneAction>
    </div>
  );
}

export function RemoveDialog({ proxy }: { readonly proxy: Proxy }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  return (
    <Question
      testId="proxy.removeConfirm"
      title={t('proxy.detail.removeConfirmTitle')}
      message={t('proxy.detail.removeConfirmDetail')}
      confirmLabel={t('proxy.detail.remove')}
      destructive
      onCancel={() => dispatch({ type: 'proxy.forgetCancelled' })}
      onConfirm={() => dispatch({ type: 'proxy.forgetConfirmed', proxyId: proxy.id })}
    />
  );
}
