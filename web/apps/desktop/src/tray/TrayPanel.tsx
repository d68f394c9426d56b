import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { Icon, useViewEscape } from '../design';
import { Flag, hasFlag } from '../design/components/flags';
import { BeaconPicture, type TileState } from '../screens/scene/RoutePictures';
import { findInternals, type InternalsHolder } from '../host/internals';
import type { TrayIconState, TrayModel } from '../store/records/tray';
import { feedRates, newRatesFeed, panelFace, TrafficRates } from './live-rates';
import { PANEL_MAX_HEIGHT, PANEL_MIN_HEIGHT, type TrayPanelPort } from './port';

/** The five fixed labels of the tray panel, always in Russian. */
export interface TrayPanelLabels {
  loading: string;
  unavailable: string;
  hide: string;
  open: string;
  quit: string;
}

export interface TrayPanelProps {
  port: TrayPanelPort;
  labels: TrayPanelLabels;
  initialModel?: TrayModel;
}

// An own server's location id, as the store forms it; the panel does not import the store's location records, which
// would make them a chunk of their own at the main window's start.
const OWN_SERVER_ID = /^selfhost:./;

/** A location's tile: its flag, 13 pixels high; an own server's rack where it has none; else the tile alone. */
function TileMark({ id, countryCode }: { readonly id: string | null; readonly countryCode: string | null | undefined }) {
  const code = (countryCode ?? '').toUpperCase();
  if (/^[A-Z]{2}$/.test(code) && hasFlag(code)) return <Flag code={code} size={20} />;
  return id !== null && OWN_SERVER_ID.test(id) ? <Icon name="server.rack" size={16} /> : null;
}

// The status scene of each phase: its glyph, whether it is lit, and the state its tile shows.
const PHASE_SCENES: Readonly<Record<TrayIconState, { readonly icon: string; readonly active: boolean; readonly state: TileState | null }>> =
  {
    protected: { icon: 'shield.lefthalf.filled', active: true, state: null },
    working: { icon: 'shield', active: false, state: 'running' },
    degraded: { icon: 'exclamationmark.triangle', active: false, state: 'unavailable' },
    failed: { icon: 'exclamationmark.triangle.fill', active: false, state: 'fail' },
    disconnected: { icon: 'shield', active: false, state: null },
    unreachable: { icon: 'shield', active: false, state: null },
  };

const SHOWN_FAVORITES = 3;

// Inside the host on Windows the window draws its own rounded corners and shadow.
const nativeFrame = () =>
  findInternals(globalThis as unknown as InternalsHolder) !== null &&
  typeof navigator !== 'undefined' &&
  /Windows/.test(navigator.userAgent);

/** The last model from the host: by event, or by asking when no event came first. A model that changes only the
 *  rates goes to the traffic line alone (about once a second while connected); the rest of the panel renders
 *  when something else it shows changes. */
function useTrayModel(port: TrayPanelPort, initialModel: TrayModel | undefined) {
  const [model, setModel] = useState<TrayModel | null>(initialModel ?? null);
  const [loadFailed, setLoadFailed] = useState(false);
  const [rates] = useState(() => newRatesFeed(initialModel ?? null));
  const face = useRef(initialModel ? panelFace(initialModel) : null);
  useEffect(() => {
    let live = true;
    let events = 0;
    let unsubscribe: (() => void) | null = null;
    // Taken as the host gives it: an answer without a model leaves the panel loading, as before any answer.
    const take = (next: TrayModel | null) => {
      const nextFace = next === null ? null : panelFace(next);
      const same = nextFace !== null && nextFace === face.current;
      face.current = nextFace;
      feedRates(rates, next, same);
      if (same) return;
      setModel(next);
      setLoadFailed(false);
    };
    (async () => {
      try {
        const ending = await port.subscribe((next) => {
          if (!live) return;
          events += 1;
          take(next);
        });
        if (!live) {
          ending();
          return;
        }
        unsubscribe = ending;
        const before = events;
        const answer = await port.getModel();
        // An event is always newer than the answer.
        if (live && events === before) take(answer);
      } catch {
        if (live && events === 0) {
          // The next model clears the failure, whatever it shows.
          face.current = null;
          setLoadFailed(true);
        }
      }
    })();
    return () => {
      live = false;
      unsubscribe?.();
    };
  }, [port, rates]);
  return { model, loadFailed, rates };
}

function measure(panel: HTMLElement): number {
  const part = (selector: string) => panel.querySelector<HTMLElement>(selector);
  const border = (side: 'Top' | 'Bottom') => parseFloat(getComputedStyle(panel)[`border${side}Width`]) || 0;
  const height =
    (part('.tray-panel__header')?.getBoundingClientRect().height ?? 0) +
    (part('.tray-panel__body')?.scrollHeight ?? 0) +
    (part('.tray-panel__footer')?.getBoundingClientRect().height ?? 0) +
    border('Top') +
    border('Bottom');
  return Math.max(PANEL_MIN_HEIGHT, Math.ceil(height));
}

/** The view of the tray panel window: the state, the location, the action, favourites, update, open and quit. */
export function TrayPanel({ port, labels, initialModel }: TrayPanelProps) {
  const { model, loadFailed, rates } = useTrayModel(port, initialModel);
  const [expanded, setExpanded] = useState(false);
  const [pending, setPending] = useState(false);
  const [error, setError] = useState(false);
  const inFlight = useRef(false);
  const panelRef = useRef<HTMLElement>(null);
  const reported = useRef<number | null>(null);
  const ready = model !== null || loadFailed;

  const panel = model?.panel ?? null;
  const phase: TrayIconState = model?.icon ?? 'unreachable';
  const actionPossible = panel !== null && model !== null && (model.canConnect || model.canDisconnect);
  const actionEnabled = actionPossible && !pending;
  const favoritesEnabled = actionPossible && phase !== 'working' && phase !== 'unreachable' && !pending;
  const statusText = panel?.statusLabel ?? (model || loadFailed ? labels.unavailable : labels.loading);

  const send = useCallback(
    async (name: string, locationId?: string) => {
      if (inFlight.current) return;
      inFlight.current = true;
      setPending(true);
      setError(false);
      try {
        await port.command(name, locationId);
        if (name === 'location') setExpanded(false);
      } catch {
        setError(true);
      } finally {
        inFlight.current = false;
        setPending(false);
      }
    },
    [port],
  );

  const hide = useCallback(() => {
    port.hide().catch(() => setError(true));
  }, [port]);

  // The panel is the bottom layer of its own window: Escape hides it, whatever has the focus.
  useViewEscape(hide);

  useEffect(() => {
    const root = document.documentElement;
    root.setAttribute('data-tray-panel', '');
    return () => root.removeAttribute('data-tray-panel');
  }, []);

  // Each model the panel renders is a new object: the document's look is written only when the theme or the motion
  // changes, since a write to the root restyles the whole panel; before paint, so no frame shows the old look.
  const theme = panel?.theme ?? null;
  const reducedMotion = panel?.reducedMotion ?? null;
  useLayoutEffect(() => {
    if (theme === null) return;
    const root = document.documentElement;
    root.setAttribute('data-theme', theme);
    root.style.colorScheme = theme;
    if (reducedMotion) root.setAttribute('data-motion', 'reduced');
    else root.removeAttribute('data-motion');
  }, [theme, reducedMotion]);

  // Measuring tells the host the height the content needs; the first report is what shows a new panel window.
  const stopped = useRef(false);
  const report = useCallback(() => {
    const element = panelRef.current;
    if (!element || stopped.current) return;
    const height = measure(element);
    if (height === reported.current) return;
    reported.current = height;
    port.resize(Math.min(PANEL_MAX_HEIGHT, height)).catch(() => {
      if (!stopped.current) setError(true);
    });
  }, [port]);

  useLayoutEffect(() => {
    if (ready) report();
  }, [ready, model, expanded, error, report]);

  useEffect(() => {
    stopped.current = false;
    const element = panelRef.current;
    const observer = typeof ResizeObserver === 'function' && element ? new ResizeObserver(() => report()) : null;
    if (observer && element) observer.observe(element);
    return () => {
      stopped.current = true;
      observer?.disconnect();
    };
  }, [report]);

  const favorites = model?.favorites.slice(0, SHOWN_FAVORITES) ?? [];
  const showFooter = model !== null || (labels.open !== '' && labels.quit !== '');

  return (
    <main
      ref={panelRef}
      className="tray-panel"
      data-view="tray-panel"
      data-testid="tray.panel"
      data-phase={phase}
      {...(nativeFrame() ? { 'data-native-frame': '' } : {})}
      aria-busy={pending || undefined}
    >
      <header className="tray-panel__header">
        <span className="tray-panel__brand">Ortavo</span>
        <span className="tray-panel__tools">
          {panel && (
            <button
              type="button"
              className="tray-panel__key scene-icon-button"
              aria-label={panel.settingsLabel}
              title={panel.settingsLabel}
              data-testid="tray.settings"
              disabled={pending}
              onClick={() => void send('settings')}
            >
              <Icon name="slider.horizontal.3" />
            </button>
          )}
          <button
            type="button"
            className="tray-panel__key scene-icon-button"
            aria-label={panel?.hideLabel ?? labels.hide}
            title={panel?.hideLabel ?? labels.hide}
            data-testid="tray.hide"
            onClick={hide}
          >
            <Icon name="xmark" />
          </button>
        </span>
      </header>
      <div className="tray-panel__body">
        <section className="tray-status scene-card" data-phase={phase} aria-live="polite">
          <span className="scene-aside">
            <BeaconPicture {...PHASE_SCENES[phase]} />
          </span>
          <span className="tray-status__label" data-testid="tray.status">
            {statusText}
          </span>
          {panel && <span className="tray-status__detail">{panel.detailLabel}</span>}
        </section>
        {model && panel && (
          <>
            <section className="tray-session scene-card">
              <button
                type="button"
                className="tray-session__location"
                data-testid="tray.location"
                aria-expanded={expanded}
                disabled={pending}
                onClick={() => setExpanded((open) => !open)}
              >
                <span className="scene-tile" data-size="small" data-country={panel.countryCode ?? undefined}>
                  <TileMark id={panel.locationId} countryCode={panel.countryCode} />
                </span>
                <span className="tray-session__name">{panel.locationLabel}</span>
                <Icon name={expanded ? 'chevron.up' : 'chevron.down'} />
              </button>
              <TrafficRates feed={rates} onChange={report} />
            </section>
            <button
              type="button"
              className="tray-panel__action scene-action"
              data-tone={model.canDisconnect ? 'quiet' : 'key'}
              data-testid="tray.action"
              disabled={!actionEnabled}
              onClick={() => void send(model.canDisconnect ? 'disconnect' : 'connect')}
            >
              <Icon name="power" />
              {model.canDisconnect ? model.disconnectLabel : model.connectLabel}
            </button>
            {expanded && (
              <section className="tray-favorites scene-card" aria-label={model.favoritesLabel} data-testid="tray.favorites">
                <span className="tray-favorites__label">{model.favoritesLabel}</span>
                {model.favorites.length === 0 ? (
                  <span className="tray-favorites__empty">{panel.emptyFavoritesLabel}</span>
                ) : (
                  favorites.map((favorite) => {
                    const current = favorite.id === panel.locationId;
                    return (
                      <button
                        key={favorite.id}
                        type="button"
                        className="tray-favorite"
                        data-testid={`tray.favorite.${favorite.id}`}
                        aria-pressed={current}
                        disabled={!favoritesEnabled}
                        onClick={() => void send('location', favorite.id)}
                      >
                        <span
                          className="scene-tile"
                          data-size="small"
                          data-tone={current ? 'accent' : 'neutral'}
                          data-country={favorite.countryCode ?? undefined}
                        >
                          <TileMark id={favorite.id} countryCode={favorite.countryCode} />
                        </span>
                        <span className="tray-favorite__name">{favorite.label}</span>
                        {favorite.latencyLabel && <span className="tray-favorite__latency scene-chip">{favorite.latencyLabel}</span>}
                        {current && <Icon name="checkmark" />}
                      </button>
                    );
                  })
                )}
                <button
                  type="button"
                  className="tray-favorites__all"
                  data-testid="tray.locations"
                  disabled={pending}
                  onClick={() => void send('locations')}
                >
                  {panel.locationsLabel}
                  <Icon name="chevron.forward" />
                </button>
              </section>
            )}
            {model.updateAvailable && (
              <button
                type="button"
                className="tray-update scene-card scene-card--action"
                data-testid="tray.update"
                disabled={!model.canApplyUpdate || pending}
                onClick={() => void send('update')}
              >
                <Icon name="square.and.arrow.down" />
                {model.updateLabel}
                <Icon name="chevron.forward" />
              </button>
            )}
          </>
        )}
        {(error || loadFailed) && (
          <p className="tray-panel__error" role="alert" data-testid="tray.error">
            <Icon name="exclamationmark.triangle" />
            {panel?.unavailableLabel ?? labels.unavailable}
          </p>
        )}
      </div>
      {showFooter && (
        <footer className="tray-panel__footer">
          <button type="button" className="tray-footer__open" data-testid="tray.open" disabled={pending} onClick={() => void send('open')}>
            <Icon name="macwindow" />
            {model?.openLabel ?? labels.open}
          </button>
          <button type="button" className="tray-footer__quit" data-testid="tray.quit" disabled={pending} onClick={() => void send('quit')}>
            <Icon name="rectangle.portrait.and.arrow.right" />
            {model?.quitLabel ?? labels.quit}
          </button>
        </footer>
      )}
    </main>
  );
}
