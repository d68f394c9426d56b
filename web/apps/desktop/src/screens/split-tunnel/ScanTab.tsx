import { useEffect, useRef, useState } from 'react';
import { AdvisoryNotice, Button, Icon, InlineError, Segmented, Skeleton, SkeletonRows } from '../../design';
import { useI18n, useTranslate } from '../../i18n';
import { useDispatch } from '../../store/hooks';
import type { ScanZone } from '../../store/records/split-tunnel';
import { scanHasSelection, scanReviewable, type OpenSavedScan, type SplitTunnelSlice } from '../../store/slices/split-tunnel';
import { clock, savedTimeLabel } from './split-texts';
import { useFailureText } from './view-kit';

const WINDOWS = [30, 60, 120] as const;

function useMinuteClock(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 60_000);
    return () => clearInterval(timer);
  }, []);
  return now;
}

function ZoneBox({
  zone,
  checked,
  disabled,
  onToggle,
}: {
  readonly zone: ScanZone;
  readonly checked: boolean;
  readonly disabled?: boolean;
  readonly onToggle: () => void;
}) {
  const t = useTranslate();
  return (
    <label
      className="ov-split-zone"
      data-covered={zone.covered ? 'true' : undefined}
      title={t('settings.splitTunnel.scan.zoneNames', { count: zone.names.length })}
    >
      <input
        type="checkbox"
        checked={zone.covered || checked}
        disabled={zone.covered || disabled}
        onChange={onToggle}
        data-testid={`splitTunnel.zone.${zone.zone}`}
      />
      {zone.covered && <Icon name="lock" />}
      <span className="ov-split-zone__text">
        <span className="ov-split-zone__name">{zone.zone}</span>
        <span className="ov-split-zone__detail">
          {zone.covered ? t('splitTunnel.scanResult.covered') : t('splitTunnel.scanResult.requests', { p1: zone.count })}
          {zone.broader && ` · ${t('splitTunnel.scan.broader', { p1: zone.broader })}`}
        </span>
      </span>
    </label>
  );
}

function ScanCard({ slice, connected }: { readonly slice: SplitTunnelSlice; readonly connected: boolean }) {
  const t = useTranslate();
  const i18n = useI18n();
  const dispatch = useDispatch();
  const [window, setWindow] = useState<number>(30);
  const scan = slice.scan;
  const running = scan?.running === true;
  const engineCan = slice.supported && slice.engineSupported;
  const time = clock(running ? scan!.remainingSeconds : window);
  const number = (n: number) => n.toLocaleString(i18n.locale);
  let notice: string | null = null;
  if (!running) {
    if (!connected) notice = t('settings.splitTunnel.scan.requiresTunnel');
    else if (!engineCan) notice = t('splitTunnel.scan.unsupported');
    else if (scan?.failure) notice = t('settings.splitTunnel.scan.failed');
  }
  return (
    <section className="ov-split-card ov-split-scan" data-testid="splitTunnel.scanCard">
      <h2 className="ov-split-card__title ov-text-headline">
        {t(running ? 'settings.splitTunnel.scan.running' : 'settings.splitTunnel.scan.title')}
      </h2>
      <span className="ov-split-card__caption">
        {t(connected ? 'splitTunnel.scanTimer.connected' : 'splitTunnel.scanTimer.disconnected')}
      </span>
      <div className="ov-split-scan__radar" data-running={running ? 'true' : undefined} aria-hidden="true">
        <Icon name="binoculars" size={32} />
      </div>
      <p className="ov-split-scan__timer" role="timer">
        {t('splitTunnel.scanTimer.units', { p1: time.minutes, p2: time.seconds })}
      </p>
      {running ? (
        <p className="ov-split-scan__counters">
          <span>{t('splitTunnel.scanTimer.names', { p1: number(scan!.names) })}</span>
          <span>{t('splitTunnel.scanTimer.queries', { p1: number(scan!.queries) })}</span>
        </p>
      ) : (
        <Segmented
          testId="splitTunnel.scan.window"
          label={t('settings.splitTunnel.scan.windowLabel')}
          value={String(window)}
          onChange={(value) => setWindow(Number(value))}
          options={WINDOWS.map((seconds) => ({
            value: String(seconds),
            label:
              seconds === 30
                ? t('settings.splitTunnel.scan.window', { count: seconds })
                : t('settings.splitTunnel.scan.minutes', { p1: seconds / 60 }),
          }))}
        />
      )}
      {notice ? (
        <AdvisoryNotice tone="warning">{notice}</AdvisoryNotice>
      ) : (
        <p className="ov-split-note">{t(running ? 'settings.splitTunnel.scan.runningHint' : 'splitTunnel.path.scanHint')}</p>
      )}
      {running ? (
        <Button testId="splitTunnel.scan.stop" tier="secondary" onClick={() => dispatch({ type: 'splitTunnel.scanStopRequested' })}>
          {t('settings.splitTunnel.scan.finishNow')}
        </Button>
      ) : (
        <Button
          testId="splitTunnel.scan.start"
          disabled={!connected || !engineCan}
          onClick={() => dispatch({ type: 'splitTunnel.scanRequested', windowSeconds: window })}
        >
          {t(scan?.failure ? 'settings.splitTunnel.scan.retry' : 'settings.splitTunnel.scan.start')}
        </Button>
      )}
    </section>
  );
}

function ScanResults({ slice }: { readonly slice: SplitTunnelSlice }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const scan = slice.scan!;
  return (
    <section className="ov-split-card" data-testid="splitTunnel.scanResults">
      <span className="ov-split-card__caption">{t('splitTunnel.scanResult.finished')}</span>
      <h2 className="ov-split-card__title ov-text-headline">{t('settings.splitTunnel.scan.found', { count: scan.zones.length })}</h2>
      <p className="ov-split-note">{t('splitTunnel.scanResult.stats', { p1: scan.windowSeconds, p2: scan.queries })}</p>
      {scan.dropped > 0 && <AdvisoryNotice tone="info">{t('settings.splitTunnel.scan.truncated', { count: scan.dropped })}</AdvisoryNotice>}
      {scan.zones.length === 0 ? (
        <p className="ov-split-empty">{t('settings.splitTunnel.scan.empty')}</p>
      ) : (
        <fieldset className="ov-split-zones">
          <legend>{t('splitTunnel.scanResult.group')}</legend>
          {scan.zones.map((zone) => (
            <ZoneBox
              key={zone.zone}
              zone={zone}
              checked={scan.selected.includes(zone.zone)}
              onToggle={() => dispatch({ type: 'splitTunnel.scanZoneToggled', zone: zone.zone })}
            />
          ))}
        </fieldset>
      )}
      <div className="ov-split-actions">
        <Button
          testId="splitTunnel.scan.add"
          disabled={!scanHasSelection(scan)}
          onClick={() => dispatch({ type: 'splitTunnel.scanZonesAccepted' })}
        >
          {t('settings.splitTunnel.scan.addCount', { count: scan.selected.length })}
        </Button>
        <Button
          testId="splitTunnel.scan.save"
          tier="secondary"
          disabled={scan.zones.length === 0 || scan.saveStatus !== 'idle'}
          onClick={() => dispatch({ type: 'splitTunnel.scanSaveRequested', name: '' })}
        >
          {t(scan.saveStatus === 'saved' ? 'splitTunnel.scanResult.saved' : 'splitTunnel.scanResult.save')}
        </Button>
        <Button testId="splitTunnel.scan.discard" tier="tertiary" onClick={() => dispatch({ type: 'splitTunnel.scanDismissed' })}>
          {t('splitTunnel.scanResult.discard')}
        </Button>
      </div>
    </section>
  );
}

function OpenScan({ slice, open }: { readonly slice: SplitTunnelSlice; readonly open: OpenSavedScan }) {
  const t = useTranslate();
  const i18n = useI18n();
  const failureText = useFailureText();
  const dispatch = useDispatch();
  const [expanded, setExpanded] = useState<string | null>(open.zones[0]?.zone ?? null);
  const pending = slice.savedScans.pendingScanId !== null;
  const tree = useRef<HTMLElement>(null);
  const dismissed = useRef<{ zone: string; index: number } | null>(null);
  // Once a dismissed zone is gone, the focus goes to the zone now in its place, or back to the list.
  useEffect(() => {
    const gone = dismissed.current;
    if (!gone || open.zones.some((zone) => zone.zone === gone.zone)) return;
    dismissed.current = null;
    const boxes = tree.current?.querySelectorAll<HTMLInputElement>('input[type="checkbox"]') ?? [];
    const next = boxes[Math.min(gone.index, boxes.length - 1)];
    (next ?? tree.current?.querySelector<HTMLElement>('[data-testid="splitTunnel.savedScan.back"]'))?.focus();
  }, [open.zones]);
  const at = Date.parse(open.scan.savedAt);
  const sameYear = Number.isFinite(at) && new Date(at).getFullYear() === new Date().getFullYear();
  const savedText = Number.isFinite(at)
    ? new Date(at).toLocaleString(i18n.locale, {
        day: 'numeric',
        month: 'long',
        ...(sameYear ? {} : { year: 'numeric' }),
        hour: '2-digit',
        minute: '2-digit',
        hour12: false,
      })
    : '';
  const requests = open.zones.reduce((sum, zone) => sum + zone.count, 0);
  return (
    <section className="ov-split-card" data-testid="splitTunnel.savedScan" ref={tree}>
      <button
        type="button"
        className="ov-split-link"
        data-testid="splitTunnel.savedScan.back"
        onClick={() => dispatch({ type: 'splitTunnel.savedScanClosed' })}
      >
        <Icon name="chevron.backward" /> {t('settings.splitTunnel.scan.saved')}
      </button>
      <h2 className="ov-split-card__title ov-text-headline">{open.scan.name || savedText}</h2>
      <p className="ov-split-note">{savedText}</p>
      <p className="ov-split-note">
        {t('splitTunnel.savedScan.details', { p1: open.scan.windowSeconds, p2: open.zones.length, p3: requests })}
      </p>
      {open.scan.dropped > 0 && (
        <AdvisoryNotice tone="info">{t('settings.splitTunnel.scan.truncated', { count: open.scan.dropped })}</AdvisoryNotice>
      )}
      {slice.savedScans.failure && <InlineError testId="splitTunnel.savedScan.error">{failureText(slice.savedScans.failure)}</InlineError>}
      {open.zones.length === 0 ? (
        <p className="ov-split-empty">{t('splitTunnel.savedScan.noZones')}</p>
      ) : (
        <ul className="ov-split-zone-tree">
          {open.zones.map((zone) => (
            <li key={zone.zone}>
              <div className="ov-split-zone-tree__row">
                <ZoneBox
                  zone={zone}
                  checked={open.selected.includes(zone.zone)}
                  disabled={pending}
                  onToggle={() => dispatch({ type: 'splitTunnel.savedScanZoneToggled', zone: zone.zone })}
                />
                <button
                  type="button"
                  className="ov-split-icon-button"
                  aria-expanded={expanded === zone.zone}
                  aria-label={zone.zone}
                  onClick={() => setExpanded(expanded === zone.zone ? null : zone.zone)}
                >
                  <Icon name={expanded === zone.zone ? 'chevron.up' : 'chevron.down'} />
                </button>
              </div>
              {expanded === zone.zone && (
                <div className="ov-split-zone-tree__names">
                  {zone.names.length === 0 ? (
                    <p className="ov-split-note">{t('splitTunnel.savedScan.noNames')}</p>
                  ) : (
                    <ul>
                      {zone.names.map((name) => (
                        <li key={name}>{name}</li>
                      ))}
                    </ul>
                  )}
                  {zone.broader && <p className="ov-split-note">{t('splitTunnel.scan.broader', { p1: zone.broader })}</p>}
                  <Button
                    testId={`splitTunnel.savedScan.dismiss.${zone.zone}`}
                    tier="tertiary"
                    disabled={pending}
                    onClick={() => {
                      dismissed.current = { zone: zone.zone, index: open.zones.indexOf(zone) };
                      dispatch({ type: 'splitTunnel.zoneDismissRequested', scanId: open.scan.id, zone: zone.zone });
                    }}
                  >
                    {t('settings.splitTunnel.scan.zoneDismiss')}
                  </Button>
                </div>
              )}
            </li>
          ))}
        </ul>
      )}
      <div className="ov-split-actions">
        <Button
          testId="splitTunnel.savedScan.add"
          disabled={pending || open.selected.length === 0}
          onClick={() => dispatch({ type: 'splitTunnel.savedScanZonesAccepted' })}
        >
          {t('settings.splitTunnel.scan.addCount', { count: open.selected.length })}
        </Button>
        <Button
          testId="splitTunnel.savedScan.delete"
          tier="tertiary"
          emphasis="danger"
          disabled={pending}
          onClick={() => dispatch({ type: 'splitTunnel.savedScanDeleteRequested', scanId: open.scan.id })}
        >
          {t('settings.splitTunnel.scan.delete')}
        </Button>
      </div>
    </section>
  );
}

function ReviewLinks({ slice }: { readonly slice: SplitTunnelSlice }) {
  const t = useTranslate();
  const failureText = useFailureText();
  const dispatch = useDispatch();
  const [panel, setPanel] = useState<'dismissed' | 'hidden' | null>(null);
  const review = slice.review;
  const open = (which: 'dismissed' | 'hidden') => {
    const next = panel === which ? null : which;
    setPanel(next);
    if (next) dispatch({ type: 'splitTunnel.reviewRequested' });
  };
  const dismissed = review.dismissed.flatMap((entry) => entry.zones.map((zone) => ({ scanId: entry.scanId, zone })));
  return (
    <section className="ov-split-card">
      <div className="ov-split-actions">
        <Button
          testId="splitTunnel.review.dismissed"
          tier="secondary"
          aria-expanded={panel === 'dismissed'}
          onClick={() => open('dismissed')}
        >
          {t('splitTunnel.path.dismissed')}
        </Button>
        <Button testId="splitTunnel.review.hidden" tier="secondary" aria-expanded={panel === 'hidden'} onClick={() => open('hidden')}>
          {t('splitTunnel.path.hidden')}
        </Button>
      </div>
      {panel && review.loading && <SkeletonRows count={2} />}
      {panel && !review.loading && review.failure && (
        <AdvisoryNotice
          tone="failure"
          action={{
            testId: 'splitTunnel.review.retry',
            title: t('common.retry'),
            perform: () => dispatch({ type: 'splitTunnel.reviewRequested' }),
          }}
        >
          {failureText(review.failure)}
        </AdvisoryNotice>
      )}
      {panel === 'dismissed' && !review.loading && !review.failure && (
        <div>
          <h3>{t('settings.splitTunnel.scan.dismissedTitle')}</h3>
          {dismissed.length === 0 ? (
            <p className="ov-split-empty">{t('splitTunnel.review.dismissedEmptyWindows')}</p>
          ) : (
            <ul className="ov-split-rules">
              {dismissed.map((item) => (
                <li key={`${item.scanId}:${item.zone}`} className="ov-split-rule">
                  <Icon name="globe" className="ov-split-rule__glyph" />
                  <span className="ov-split-rule__text">
                    <span className="ov-split-rule__value">{item.zone}</span>
                  </span>
                  <Button
                    testId={`splitTunnel.review.restore.${item.zone}`}
                    tier="tertiary"
                    onClick={() => dispatch({ type: 'splitTunnel.zoneRestoreRequested', scanId: item.scanId, zone: item.zone })}
                  >
                    {t('settings.splitTunnel.scan.dismissedRestore')}
                  </Button>
                </li>
              ))}
            </ul>
          )}
          <p className="ov-split-note">{t('splitTunnel.review.dismissedNoteWindows')}</p>
        </div>
      )}
      {panel === 'hidden' && !review.loading && !review.failure && (
        <div>
          <h3>{t('settings.splitTunnel.scan.hiddenTitle')}</h3>
          {review.ignored.length === 0 ? (
            <p className="ov-split-empty">{t('splitTunnel.review.hiddenEmptyWindows')}</p>
          ) : (
            <ul className="ov-split-rules">
              {review.ignored.map((rule) => (
                <li key={`${rule.kind}:${rule.value}`} className="ov-split-rule">
                  <Icon name="eye.slash" className="ov-split-rule__glyph" />
                  <span className="ov-split-rule__text">
                    <span className="ov-split-rule__value">{rule.display || rule.value}</span>
                  </span>
                  <Button
                    testId={`splitTunnel.review.unignore.${rule.value}`}
                    tier="tertiary"
                    onClick={() => dispatch({ type: 'splitTunnel.unignoreRequested', kind: rule.kind, value: rule.value })}
                  >
                    {t('settings.splitTunnel.scan.hiddenRestore')}
                  </Button>
                </li>
              ))}
            </ul>
          )}
          <p className="ov-split-note">{t('splitTunnel.review.hiddenNoteWindows')}</p>
        </div>
      )}
    </section>
  );
}

/** The scan tab: watch the names this computer looks up, keep scans, and review what was set aside. */
export function ScanTab({ slice, connected }: { readonly slice: SplitTunnelSlice; readonly connected: boolean }) {
  const t = useTranslate();
  const i18n = useI18n();
  const failureText = useFailureText();
  const dispatch = useDispatch();
  const now = useMinuteClock();
  useEffect(() => {
    dispatch({ type: 'splitTunnel.savedScansRequested' });
  }, [dispatch]);
  const saved = slice.savedScans;
  const list = useRef<HTMLUListElement>(null);
  const lastOpen = useRef<string | null>(null);
  const openId = saved.open?.scan.id ?? null;
  // Closing a saved scan gives the focus back to its row in the list.
  useEffect(() => {
    if (openId !== null) {
      lastOpen.current = openId;
      return;
    }
    const closed = lastOpen.current;
    lastOpen.current = null;
    if (closed) list.current?.querySelector<HTMLElement>(`[data-testid="splitTunnel.saved.${CSS.escape(closed)}"]`)?.focus();
  }, [openId]);
  if (saved.open)
    return (
      <div className="ov-split-tab" data-testid="splitTunnel.scanTab">
        <OpenScan key={saved.open.scan.id} slice={slice} open={saved.open} />
      </div>
    );
  return (
    <div className="ov-split-tab" data-testid="splitTunnel.scanTab">
      {scanReviewable(slice.scan) ? <ScanResults slice={slice} /> : <ScanCard slice={slice} connected={connected} />}
      <section className="ov-split-card" aria-labelledby="splitTunnel.saved.title">
        <h2 id="splitTunnel.saved.title" className="ov-split-card__title ov-text-headline">
          {t('settings.splitTunnel.scan.saved')} · {saved.scans.length}
        </h2>
        {saved.loading && saved.scans.length === 0 ? (
          <Skeleton height={56} />
        ) : saved.failure ? (
          <AdvisoryNotice
            tone="failure"
            action={{
              testId: 'splitTunnel.saved.retry',
              title: t('common.retry'),
              perform: () => dispatch({ type: 'splitTunnel.savedScansRequested' }),
            }}
          >
            {failureText(saved.failure)}
          </AdvisoryNotice>
        ) : saved.scans.length === 0 ? (
          <p className="ov-split-empty">{t('splitTunnel.scanTimer.noSaved')}</p>
        ) : (
          <ul className="ov-split-sets" ref={list}>
            {saved.scans.map((scan) => {
              const when = savedTimeLabel(scan.savedAt, now, i18n.locale, t('common.today'), t('common.yesterday'));
              return (
                <li key={scan.id}>
                  <button
                    type="button"
                    className="ov-split-set__open"
                    data-testid={`splitTunnel.saved.${scan.id}`}
                    disabled={saved.pendingScanId === scan.id}
                    onClick={() => dispatch({ type: 'splitTunnel.savedScanOpened', scanId: scan.id })}
                  >
                    <Icon name="binoculars" />
                    <span className="ov-split-set__text">
                      <span className="ov-split-set__name">{scan.name || when}</span>
                      <span className="ov-split-set__detail">
                        {when} · {t('settings.splitTunnel.scan.recordNames', { count: scan.zoneCount })}
                      </span>
                    </span>
                  </button>
                </li>
              );
            })}
          </ul>
        )}
      </section>
      <ReviewLinks slice={slice} />
    </div>
  );
}
