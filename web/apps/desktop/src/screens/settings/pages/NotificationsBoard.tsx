import { useEffect, useState } from 'react';
import { AdvisoryNotice, Button, Icon, ProgressBar, RefreshButton, SkeletonRows, useInterval } from '../../../design';
import { useI18n, useTranslate } from '../../../i18n';
import { useDispatch, useSelector } from '../../../store/hooks';
import { isUnread, localizedText, noticeStale, noticeView } from '../../../store/slices/notifications';
import { updateNoticeVersion } from '../../../store/slices/update';
import type { AppState } from '../../../store/state';
import { SceneCard, SceneEmpty } from '../../scene/scene';
import { useLimitedRefresh } from '../../shell/limited-refresh';
import { ScreenFrame } from '../../shell/ScreenFrame';
import './pages.css';
import { boardDays, dayHeading, type BoardEntry } from './board-entries';

const selectNotifications = (state: AppState) => state.notifications;
const selectUpdate = (state: AppState) => state.update;
const selectActiveTab = (state: AppState) => state.shell.activeTab;

const UPDATE_STATES: Readonly<Record<string, string>> = {
  downloading: 'update.status.downloading',
  staged: 'update.status.staged',
  applying: 'update.status.applying',
};

function Row({ entry, locale }: { readonly entry: BoardEntry; readonly locale: string }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const notifications = useSelector(selectNotifications);
  const update = useSelector(selectUpdate);
  const time =
    entry.at === null ? '—' : new Intl.DateTimeFormat(locale, { hour: '2-digit', minute: '2-digit', hourCycle: 'h23' }).format(entry.at);
  if (entry.kind === 'update') {
    const full =
      entry.at === null
        ? undefined
        : t('notifications.updateDetected', {
            p1: new Intl.DateTimeFormat(locale, { dateStyle: 'long', timeStyle: 'short' }).format(entry.at),
          });
    return (
      <li className="ov-board__row" data-testid="notifications.update">
        <Icon name="square.and.arrow.down" size={20} />
        <div className="ov-board__text">
          <div className="ov-board__title">{`${t('app.name')} ${entry.version}`}</div>
          <div className="ov-board__body">{t(UPDATE_STATES[update.phase] ?? 'update.notification.available')}</div>
          {update.phase === 'downloading' && (
            <ProgressBar fraction={update.percent === null ? null : update.percent / 100} label={t('update.status.downloading')} />
          )}
          <button
            type="button"
            className="ov-settings-page__link"
            data-testid="notifications.update.open"
            onClick={() => dispatch({ type: 'update.offerRequested' })}
          >
            {t('update.notification.open')}
          </button>
        </div>
        <span className="ov-board__time" title={full}>
          {time}
        </span>
      </li>
    );
  }
  const unread = isUnread(notifications, entry.item.id);
  const title = localizedText(entry.item.title, locale);
  const body = localizedText(entry.item.body, locale);
  const content = (
    <>
      <Icon name="bell" size={20} className={unread ? 'ov-board__bell--unread' : undefined} />
      <span className="ov-board__text">
        {unread && <span className="ov-visually-hidden">{t('notifications.row.unread')} </span>}
        <span className="ov-board__title">{title}</span>
        <span className="ov-board__body">{body}</span>
      </span>
      <span className="ov-board__time">{time}</span>
    </>
  );
  return (
    <li className="ov-board__row" data-unread={unread ? 'true' : undefined}>
      {unread ? (
        <button
          type="button"
          className="ov-board__open"
          data-testid={`notifications.item.${entry.item.id}`}
          onClick={() => dispatch({ type: 'notifications.opened', id: entry.item.id })}
        >
          {content}
        </button>
      ) : (
        content
      )}
    </li>
  );
}

/** The notifications board: the settings route, and the page the home screen's bell pushes. */
export function NotificationsBoard({
  testId,
  tab,
  onBack,
  now = Date.now,
}: {
  readonly testId: string;
  /** The tab that shows this board: an update counts as seen only while that tab is the active one. */
  readonly tab: 'home' | 'settings';
  readonly onBack: () => void;
  readonly now?: () => number;
}) {
  const t = useTranslate();
  const { locale } = useI18n();
  const dispatch = useDispatch();
  const notifications = useSelector(selectNotifications);
  const update = useSelector(selectUpdate);
  const version = updateNoticeVersion(update);
  const view = noticeView(notifications);
  const days = boardDays(notifications, version);
  const { limitedUntil, press } = useLimitedRefresh(now);
  const [, setMinute] = useState(0);
  useInterval(() => setMinute((minute) => minute + 1), 60_000, days.length > 0);
  const shown = useSelector(selectActiveTab) === tab;
  useEffect(() => {
    // The settings route tells the store itself; the bell's board over the home screen says when it is in sight.
    if (tab !== 'home' || !shown) return undefined;
    dispatch({ type: 'notifications.boardShown', shown: true });
    return () => dispatch({ type: 'notifications.boardShown', shown: false });
  }, [dispatch, tab, shown]);
  useEffect(() => {
    if (shown && version && notifications.updateReadVersion !== version) dispatch({ type: 'notifications.updateRead', version });
  }, [dispatch, shown, version, notifications.updateReadVersion]);
  const unread = notifications.items.filter((item) => isUnread(notifications, item.id)).length;
  const refresh = (
    <RefreshButton
      testId="notifications.refresh"
      limitedUntil={limitedUntil}
      now={now}
      onRefresh={() => press(() => dispatch({ type: 'notifications.refreshRequested' }))}
    />
  );
  const retry = (
    <Button testId="notifications.retry" tier="secondary" onClick={() => dispatch({ type: 'notifications.refreshRequested' })}>
      {t('common.retry')}
    </Button>
  );
  const unavailable = view === 'unavailable' && !version;
  let body;
  if (unavailable)
    body = (
      <SceneEmpty
        icon="bell.slash"
        title={t('notifications.unavailable.title')}
        detail={t('notifications.unavailable.message')}
        testId="notifications.unavailable"
      />
    );
  else if (days.length === 0 && view === 'loadFailed')
    body = (
      <SceneEmpty
        icon="exclamationmark.triangle"
        tone="danger"
        title={t('notifications.loadFailed.title')}
        detail={t('notifications.loadFailed.message')}
        testId="notifications.failed"
      >
        {retry}
      </SceneEmpty>
    );
  else if (days.length === 0 && view === 'loading')
    body = (
      <div role="status" aria-label={t('notifications.loading')}>
        <SkeletonRows count={3} />
      </div>
    );
  else
    body = (
      <>
        {view === 'loadFailed' && days.length > 0 && (
          <AdvisoryNotice
            tone="failure"
            title={t('notifications.loadFailed.title')}
            action={{
              testId: 'notifications.retry',
              title: t('common.retry'),
              perform: () => dispatch({ type: 'notifications.refreshRequested' }),
            }}
          >
            {t('notifications.loadFailed.message')}
          </AdvisoryNotice>
        )}
        {days.map((day) => {
          const heading = day.day === null ? null : dayHeading(day.day, now(), locale);
          return (
            <section key={day.day ?? 'undated'} className="ov-board__day">
              <h2 className="ov-settings-page__label">
                {heading ? (heading.key ? `${t(heading.key)}, ${heading.date}` : heading.date) : t('notifications.undated')}
              </h2>
              <ul className="ov-board__rows">
                {day.entries.map((entry) => (
                  <Row key={entry.key} entry={entry} locale={locale} />
                ))}
              </ul>
            </section>
          );
        })}
      </>
    );
  return (
    <ScreenFrame testId={testId} title={t('notifications.title')} onBack={onBack} unavailable={unavailable}>
      <div className="ov-settings-page">
        {!unavailable && (
          <SceneCard className="ov-board__hero">
            <div className="ov-board__hero-text">
              {!version && view === 'empty' ? (
                <>
                  <h2 className="ov-text-headline">{t('notifications.empty.title')}</h2>
                  <p className="ov-settings-page__hint">{t('notifications.empty.message')}</p>
                </>
              ) : (
                <>
                  <p>{t('notifications.settingsRowDetail')}</p>
                  {unread > 0 && <p className="ov-settings-page__hint">{t('notifications.unreadAccessibilityLabel', { p1: unread })}</p>}
                </>
              )}
              {noticeStale(notifications) && <p className="ov-settings-page__hint">{t('notifications.stale.message')}</p>}
            </div>
            {refresh}
          </SceneCard>
        )}
        {body}
      </div>
    </ScreenFrame>
  );
}
