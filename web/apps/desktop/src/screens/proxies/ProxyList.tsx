import type { ReactNode } from 'react';
import { useI18n, useTranslate } from '../../i18n';
import { Icon, InlineError, SkeletonRows, StatusPill } from '../../design';
import { useDispatch, useSelector } from '../../store/hooks';
import type { Proxy, ProxyExpiry } from '../../store/records/proxy';
import type { AppState } from '../../store/state';
import { SceneAction, SceneCard, SceneCardTop, SceneEmpty, SceneTile } from '../scene/scene';
import { useErrorText } from '../shell/use-error-text';
import { ProxyRoute } from './ProxyRoute';
import { endpointText, matchesSearch, proxyLocationId, proxyPower, ROW_PROTOCOL_KEYS, rowExpiry } from './proxy-view';

const selectProxies = (state: AppState) => state.proxies;
const selectConnection = (state: AppState) => state.connection;
const selectSelectedLocation = (state: AppState) => state.catalog.selectedLocationId;

/** The proxies route without a selection: search, the list, the first-use card and the protocol table. */
export function ProxyList({ openRoute }: { readonly openRoute: (route: string) => void }) {
  const t = useTranslate();
  const i18n = useI18n();
  const dispatch = useDispatch();
  const slice = useSelector(selectProxies);
  const words = useErrorText();
  const found = slice.proxies.filter((proxy) => matchesSearch(proxy, slice.searchQuery, i18n.locale));
  const searching = slice.searchQuery.trim() !== '';
  const loaded = slice.phase.kind === 'content' || slice.phase.kind === 'empty';

  return (
    <div className="scene-page ov-proxies">
      {loaded && (
        <input
          type="search"
          className="ov-proxies__search"
          data-testid="proxy.search"
          aria-label={t('proxy.list.searchPrompt')}
          placeholder={t('proxy.list.searchPrompt')}
          value={slice.searchQuery}
          onChange={(event) => dispatch({ type: 'proxy.searchChanged', query: event.currentTarget.value })}
          onKeyDown={(event) => {
            if (event.key === 'Escape' && slice.searchQuery !== '') {
              event.stopPropagation();
              dispatch({ type: 'proxy.searchChanged', query: '' });
            }
          }}
        />
      )}
      {slice.failure && (
        <InlineError testId="proxy.failure" onDismiss={() => dispatch({ type: 'proxy.failureDismissed' })}>
          {words(slice.failure)}
        </InlineError>
      )}
      {slice.phase.kind === 'loading' ? (
        <SkeletonRows count={2} />
      ) : slice.phase.kind === 'error' ? (
        <SceneEmpty icon="exclamationmark.triangle" tone="danger" title={words(slice.phase.failure)} testId="proxy.loadError">
          <RefreshAction testId="proxy.retry">{t('common.retry')}</RefreshAction>
        </SceneEmpty>
      ) : slice.proxies.length === 0 ? (
        <SceneCard className="ov-proxies__first">
          <div className="ov-proxies__first-body" data-testid="proxy.firstUse">
            <ProxyRoute />
            <h2 className="scene-empty__title">{t('proxyUi.first')}</h2>
            <p className="scene-empty__detail">{t('proxy.list.emptyDetail')}</p>
            <SceneAction testId="proxy.add" icon="plus.circle" onClick={() => openRoute('proxyImport')}>
              {t('proxyUi.add')}
            </SceneAction>
          </div>
        </SceneCard>
      ) : (
        <SceneCard className="ov-proxies__list">
          <SceneCardTop
            icon="network"
            title={t('proxy.list.title')}
            aside={
              searching
                ? t('proxy.list.found', { p1: String(found.length), p2: String(slice.proxies.length) })
                : t('proxy.count', { count: slice.proxies.length })
            }
            actions={
              <SceneAction testId="proxy.list.add" tone="quiet" size="small" icon="plus.circle" onClick={() => openRoute('proxyImport')}>
                {t('proxy.list.add')}
              </SceneAction>
            }
          />
          {found.length === 0 ? (
            <div className="ov-proxies__none">
              <p className="ov-proxies__none-title">{t('proxy.list.notFoundTitle')}</p>
              <p>{t('proxy.list.notFoundDetail')}</p>
            </div>
          ) : (
            <ul className="scene-stack ov-proxies__rows">
              {found.map((proxy) => (
                <ProxyRow key={proxy.id} proxy={proxy} />
              ))}
            </ul>
          )}
        </SceneCard>
      )}
      <SceneCard className="ov-proxies__protocols">
        <table>
          <tbody>
            <tr>
              <th scope="row">SOCKS5</th>
              <td>TCP + UDP</td>
            </tr>
            <tr>
              <th scope="row">SOCKS4, HTTP, HTTPS</th>
              <td>{t('proxyUi.tcpOnly')}</td>
            </tr>
          </tbody>
        </table>
        <p>{t('proxyUi.udpDns')}</p>
        <SceneAction
          testId="proxy.journalLink"
          tone="quiet"
          size="small"
          icon="doc.text.magnifyingglass"
          onClick={() => openRoute('proxyJournal')}
        >
          {t('proxy.journal.title')}
        </SceneAction>
      </SceneCard>
    </div>
  );
}

/** A press that reads the proxies and their journal again. */
export function RefreshAction({ testId, children }: { readonly testId: string; readonly children: ReactNode }) {
  const dispatch = useDispatch();
  return (
    <SceneAction
      testId={testId}
      tone="quiet"
      size="small"
      icon="arrow.clockwise"
      onClick={() => dispatch({ type: 'proxy.refreshRequested' })}
    >
      {children}
    </SceneAction>
  );
}

export function useExpiryText() {
  const t = useTranslate();
  const i18n = useI18n();
  return (value: ProxyExpiry) => {
    const expiry = rowExpiry(value);
    const text =
      expiry.when === undefined
        ? t(expiry.key)
        : t(expiry.key, {
            p1: new Intl.DateTimeFormat(i18n.locale, {
              day: 'numeric',
              month: 'short',
              year: 'numeric',
              hour: '2-digit',
              minute: '2-digit',
            }).format(expiry.when),
          });
    return { text, alarming: expiry.alarming };
  };
}

function ProxyRow({ proxy }: { readonly proxy: Proxy }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const connection = useSelector(selectConnection);
  const selectedLocation = useSelector(selectSelectedLocation);
  const expiryText = useExpiryText();
  const power = proxyPower(proxy, connection);
  const status =
    power === 'on'
      ? t('proxy.list.badgeConnected')
      : power === 'connecting'
        ? t('proxy.list.badgeConnecting')
        : selectedLocation === proxyLocationId(proxy)
          ? t('proxy.active')
          : null;
  const expiry = expiryText(proxy.expiry);
  return (
    <li>
      <button
        type="button"
        className="ov-proxies__row"
        data-testid={`proxy.row.${proxy.id}`}
        onClick={() => dispatch({ type: 'proxy.selected', proxyId: proxy.id })}
      >
        <SceneTile icon="network" tone={power === 'on' ? 'protected' : power === 'connecting' ? 'accent' : 'neutral'} size="small" />
        <span className="ov-proxies__row-body">
          <span className="ov-proxies__row-top">
            <span className="ov-proxies__name">{proxy.displayName || proxy.host}</span>
            {status && <StatusPill tone={power === 'on' ? 'protected' : 'info'}>{status}</StatusPill>}
            {proxy.pinnedToHome && <Icon name="bookmark.fill" size={14} label={t('proxy.detail.pinToHome')} />}
          </span>
          <span className="ov-proxies__endpoint ov-text-mono">{endpointText(proxy) ?? proxy.host}</span>
          <span className="ov-proxies__doors">
            {proxy.doors.map((door) => {
              const preferred = door.door === proxy.preferredDoor;
              const name = t(ROW_PROTOCOL_KEYS[door.door] ?? 'proxy.row.protocol.socks5');
              return (
                <span
                  key={`${door.door}:${door.port}`}
                  className="scene-chip ov-proxies__door"
                  data-preferred={preferred || undefined}
                  aria-label={`${name} ${t('proxy.row.port', { p1: String(door.port) })}${preferred ? `, ${t('proxy.row.doorInUse')}` : ''}`}
                >
                  {name}
                </span>
              );
            })}
          </span>
          <span className="ov-proxies__expiry" data-alarming={expiry.alarming || undefined}>
            {expiry.text}
          </span>
        </span>
      </button>
    </li>
  );
}
