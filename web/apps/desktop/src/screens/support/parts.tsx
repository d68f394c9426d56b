import { useEffect, useMemo, useRef, useState, type ClipboardEvent, type KeyboardEvent, type ReactNode } from 'react';
import { Button, Icon, Menu, ProgressBar, type MenuItem } from '../../design';
import { useTranslate } from '../../i18n';
import { useDispatch, useSelector } from '../../store/hooks';
import type { AppState } from '../../store/state';
import {
  availableScopes,
  canAttach,
  canAttachJournal,
  canSend,
  canOpenThread,
  journalCount,
  selectedThread,
  supportErrorKey,
  uploadBlocked,
  type PastedFile,
  type SupportSlice,
} from '../../store/slices/support';
import type { SupportFeedItem, SupportPendingItem } from '../../support/view';
import { PREVIEW_TYPES } from '../../support/attachments';
import { byteAmount } from '../../i18n/units';
import { useFeedScroll, useHighlight } from './feed-scroll';
import { ImageViewer } from './ImageViewer';
import { useLongPress, type PressPoint } from './long-press';
import { clockTime, orderThreads, threadTime, unreadBadge } from './thread-rows';

export const selectSupport = (state: AppState) => state.support;
const selectLocale = (state: AppState) => state.settings.locale;

const codePoints = (text: string) => text.length;

interface MenuAt {
  /** Where a click or a long press opened the menu; null for the keyboard, which opens it at the message. */
  readonly at: PressPoint | null;
}

// Support's menus keep clear of the window's edges by more than the design system's menus do.
const MENU_EDGE = 12;

/** The connection line under the frame: nothing while live or idle. */
export function ConnectionBanner({ support }: { readonly support: SupportSlice }) {
  const t = useTranslate();
  const { connection } = support;
  if (connection === 'live' || connection === 'idle') return null;
  if (connection === 'signed_out') {
    return (
      <p className="ov-support__banner" data-tone="warning" role="status" data-testid="support.banner">
        <Icon name="exclamationmark.triangle" /> {t('support.errorUnauthorized')}
      </p>
    );
  }
  const key = connection === 'waiting' || connection === 'connecting' ? 'support.connecting' : 'support.agentOffline';
  return (
    <p className="ov-support__banner" role="status" data-testid="support.banner">
      <Icon name="wifi.slash" /> {t(key)}
    </p>
  );
}

export type IntroReason = 'empty' | 'closed' | 'limitReached' | 'restricted' | 'unavailable';

const INTRO_KEYS: Readonly<Record<IntroReason, readonly [string, string, string | null]>> = {
  empty: ['support.contactTitle', 'support.emptyDetail', 'support.writeToTeam'],
  closed: ['support.closedTitle', 'support.closedDetail', 'support.openTicket'],
  limitReached: ['support.limitTitle', 'support.limitDetail', null],
  restricted: ['support.restrictedTitle', 'support.restrictedUntilLifted', null],
  unavailable: ['support.unavailableTitle', 'support.unavailableDetail', null],
};

/** The end of a restriction as day, short month, hour and minute in the interface's language; raw when unparsable. */
export function restrictionEnd(until: string, locale: string): string {
  const at = Date.parse(until);
  if (!Number.isFinite(at)) return until;
  const options = { day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' } as const;
  try {
    return new Date(at).toLocaleString(locale, options);
  } catch {
    return new Date(at).toLocaleString([], options);
  }
}

function useRestrictionText(): string | null {
  const t = useTranslate();
  const restriction = useSelector((state: AppState) => state.support.restriction);
  const locale = useSelector(selectLocale);
  if (!restriction) return null;
  if (restriction.until === null) return t('support.restrictedUntilLifted');
  const p1 = restrictionEnd(restriction.until, locale);
  return restriction.reason === 'flood' ? t('support.restrictedFlood', { p1 }) : t('support.restrictedUntil', { p1 });
}

export function Intro({ reason, onAction }: { readonly reason: IntroReason; readonly onAction?: () => void }) {
  const t = useTranslate();
  const restrictionText = useRestrictionText();
  const [title, detailKey, action] = INTRO_KEYS[reason];
  const detail = reason === 'restricted' && restrictionText !== null ? restrictionText : t(detailKey);
  return (
    <div className="ov-support__intro" data-testid={`support.intro.${reason}`}>
      <Icon name="bubble.left.and.bubble.right" className="ov-support__intro-glyph" />
      <h2 className="ov-support__intro-title">{t(title)}</h2>
      <p className="ov-support__intro-detail">{detail}</p>
      {action && onAction && (
        <Button testId={`support.intro.${reason}.action`} onClick={onAction}>
          {t(action)}
        </Button>
      )}
    </div>
  );
}

/** Whether "Copied" shows: for two seconds after a copy succeeded. */
function useCopiedMark(): readonly [boolean, () => void] {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return undefined;
    const timer = setTimeout(() => setCopied(false), 2000);
    return () => clearTimeout(timer);
  }, [copied]);
  return [copied, () => setCopied(true)];
}

/** The ticket number: the first eight characters; pressing it copies the whole identifier. */
export function TicketChip({ threadId }: { readonly threadId: string }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const [copied, markCopied] = useCopiedMark();
  const copy = () => {
    navigator.clipboard
      ?.writeText(threadId)
      .then(markCopied)
      .catch(() =>
        dispatch({ type: 'shell.effectFailed', error: { messageKey: 'common.error.generic', safeCode: null, retryable: false } }),
      );
  };
  return (
    <button type="button" className="ov-support__chip" data-testid="support.ticketNumber" onClick={copy}>
      {copied ? t('common.copied') : t('support.threadNumber', { p1: threadId.slice(0, 8) })}
    </button>
  );
}

export function ThreadList({ support }: { readonly support: SupportSlice }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const [menuFor, setMenuFor] = useState<{ readonly threadId: string; readonly at: PressPoint } | null>(null);
  const rowFor = useRef<HTMLButtonElement | null>(null);
  const copyNumber = (threadId: string) => {
    navigator.clipboard
      ?.writeText(threadId)
      .catch(() =>
        dispatch({ type: 'shell.effectFailed', error: { messageKey: 'common.error.generic', safeCode: null, retryable: false } }),
      );
  };
  const locale = useSelector(selectLocale);
  const now = new Date();
  const threads = orderThreads(support.threads);
  const compose = () => dispatch({ type: 'support.newThreadToggled', composing: true });
  if (threads.length === 0) {
    const reason: IntroReason = support.restriction ? 'restricted' : canOpenThread(support) ? 'empty' : 'limitReached';
    return <Intro reason={reason} onAction={reason === 'empty' ? compose : undefined} />;
  }
  return (
    <div className="ov-support__threads ov-support__threads--menu" data-testid="support.threads">
      <h2 className="ov-support__heading">
        {t('support.activeTickets')} <span>{threads.length}</span>
      </h2>
      {threads.map((thread) => (
        <button
          key={thread.threadId}
          type="button"
          className="ov-support__thread"
          data-testid={`support.thread.${thread.threadId}`}
          onClick={() => dispatch({ type: 'support.threadSelected', threadId: thread.threadId })}
          onContextMenu={(event) => {
            event.preventDefault();
            rowFor.current = event.currentTarget;
            setMenuFor({ threadId: thread.threadId, at: { x: event.clientX, y: event.clientY } });
          }}
        >
          <Icon name="bubble.left" />
          <span className="ov-support__thread-text">
            <span className="ov-support__thread-subject">{thread.subject ?? t('support.title')}</span>
            {thread.preview && <span className="ov-support__thread-preview">{thread.preview}</span>}
            <span className="ov-support__thread-number">
              <span aria-hidden="true">#{thread.threadId.slice(0, 8)}</span>
              <span className="ov-visually-hidden">{t('support.threadNumber', { p1: thread.threadId.slice(0, 8) })}</span>
            </span>
          </span>
          <span className="ov-support__thread-time" data-testid="support.thread.time">
            {threadTime(thread.lastEventAt, locale, now)}
          </span>
          {!thread.isOpen ? (
            <span className="ov-support__thread-status" data-testid="support.thread.closed">
              {t('support.statusClosed')}
            </span>
          ) : (
            thread.unreadCount > 0 && (
              <span className="ov-support__badge" data-testid="support.thread.unread">
                <span aria-hidden="true">{unreadBadge(thread.unreadCount)}</span>
                <span className="ov-visually-hidden">{t('support.unread', { count: thread.unreadCount })}</span>
              </span>
            )
          )}
        </button>
      ))}
      <Menu
        testId="support.thread.menu"
        open={menuFor !== null}
        anchor={rowFor}
        at={menuFor?.at ?? null}
        edge={MENU_EDGE}
        items={[
          {
            kind: 'command',
            id: 'copyNumber',
            label: t('support.copyNumber'),
            onSelect: () => menuFor && copyNumber(menuFor.threadId),
          },
        ]}
        onClose={() => setMenuFor(null)}
      />
    </div>
  );
}

interface Viewed {
  readonly attachmentId: string;
  readonly name: string;
}

function FeedRow({
  item,
  support,
  highlighted,
  onView,
  onQuote,
}: {
  readonly item: SupportFeedItem;
  readonly support: SupportSlice;
  readonly highlighted: boolean;
  readonly onView: (viewed: Viewed) => void;
  readonly onQuote: (seq: number) => void;
}) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const locale = useSelector(selectLocale);
  const quoted = item.replyToSeq > 0 ? support.feed.find((other) => other.seq === item.replyToSeq) : undefined;
  let body = item.body;
  if (item.systemKind === 'account_unrestricted') body = t('support.systemUnrestricted');
  else if (item.systemKind === 'account_restricted') {
    const p1 = item.systemValue === null ? null : restrictionEnd(item.systemValue, locale);
    body =
      p1 === null
        ? t('support.systemRestricted')
        : item.systemReason === 'flood'
          ? t('support.systemRestrictedFlood', { p1 })
          : t('support.systemRestrictedUntil', { p1 });
  }
  const row = useRef<HTMLLIElement>(null);
  const [menu, setMenu] = useState<MenuAt | null>(null);
  const canReply = selectedThread(support)?.isOpen === true && support.connection !== 'signed_out' && support.connection !== 'unavailable';
  const offers = item.side !== 'system' && (canReply || item.body !== '');
  const press = useLongPress((point) => setMenu({ at: point }), offers);
  const onKey = (event: KeyboardEvent<HTMLLIElement>) => {
    // Keys on the row's own buttons (an attachment, its download) are theirs.
    if (!offers || event.target !== event.currentTarget) return;
    if (event.key === 'Enter' || (event.key === 'F10' && event.shiftKey) || event.key === 'ContextMenu') {
      event.preventDefault();
      setMenu({ at: null });
    }
  };
  const [copied, markCopied] = useCopiedMark();
  const copy = () => {
    navigator.clipboard
      ?.writeText(item.body)
      .then(markCopied)
      .catch(() =>
        dispatch({ type: 'shell.effectFailed', error: { messageKey: 'common.error.generic', safeCode: null, retryable: false } }),
      );
  };
  const reply = () => {
    dispatch({ type: 'support.replyToSelected', seq: item.seq });
    document.querySelector<HTMLElement>('[data-testid="support.draft"]')?.focus();
  };
  const items: MenuItem[] = [
    ...(canReply ? [{ kind: 'command' as const, id: 'reply', label: t('support.reply'), onSelect: reply }] : []),
    ...(item.body !== '' ? [{ kind: 'command' as const, id: 'copy', label: t('common.copy'), onSelect: copy }] : []),
  ];
  // A message is a list item that takes the focus and opens its menu (reply, copy) from the keyboard or a right
  // click, as chat feeds do; the lint's rules know no such pattern for a list item.
  /* eslint-disable jsx-a11y/no-noninteractive-element-interactions, jsx-a11y/no-noninteractive-tabindex */
  return (
    <li
      ref={row}
      className="ov-support__row"
      data-side={item.side}
      data-seq={item.seq}
      data-highlighted={highlighted || undefined}
      data-testid={`support.event.${item.seq}`}
      tabIndex={offers ? 0 : -1}
      onKeyDown={onKey}
      onContextMenu={(event) => {
        if (!offers) return;
        event.preventDefault();
        setMenu({ at: { x: event.clientX, y: event.clientY } });
      }}
      {...press}
    >
      {item.side === 'operator' && <span className="ov-support__author">{t('support.authorAgent')}</span>}
      {item.replyToSeq > 0 &&
        (quoted ? (
          <button
            type="button"
            className="ov-support__quote"
            title={t('support.quoteOpen')}
            data-testid="support.quote"
            onClick={() => onQuote(quoted.seq)}
          >
            {quoted.body}
          </button>
        ) : (
          <span className="ov-support__quote">{t('support.quoteMissing')}</span>
        ))}
      {body && <p className="ov-support__body">{body}</p>}
      {item.attachments.map((attachment) => {
        const name = attachment.fileName ?? t('support.attachmentFile');
        const image = support.images[attachment.attachmentId];
        const preview = image?.phase === 'ready' ? image.localPath : null;
        return (
          <span
            key={attachment.attachmentId}
            className="ov-support__attachment"
            data-testid={`support.attachment.${attachment.attachmentId}`}
          >
            {PREVIEW_TYPES.has(attachment.contentType) ? (
              <button
                type="button"
                className="ov-support__preview-button"
                aria-label={name}
                data-testid="support.attachment.open"
                onClick={() => {
                  onView({ attachmentId: attachment.attachmentId, name });
                  dispatch({ type: 'support.attachmentOpenRequested', attachmentId: attachment.attachmentId });
                }}
              >
                {preview ? (
                  <img
                    src={preview}
                    alt=""
                    className="ov-support__preview"
                    onError={() => dispatch({ type: 'support.attachmentFetchFailed', attachmentId: attachment.attachmentId })}
                  />
                ) : (
                  <Icon name="paperclip" />
                )}
              </button>
            ) : (
              <Icon name="doc.text" />
            )}
            <span className="ov-support__attachment-text">
              <span className="ov-support__attachment-name">{name}</span>
              <span className="ov-support__attachment-size" data-testid="support.attachment.size">
                {byteAmount(attachment.sizeBytes, locale)}
              </span>
            </span>
            <button
              type="button"
              className="ov-support__icon-button"
              aria-label={t('support.attachmentDownload')}
              data-testid="support.attachment.download"
              onClick={() => dispatch({ type: 'support.attachmentSaveRequested', attachmentId: attachment.attachmentId })}
            >
              <Icon name="square.and.arrow.down" />
            </button>
          </span>
        );
      })}
      <Menu
        testId="support.event.menu"
        open={menu !== null}
        anchor={row}
        at={menu?.at ?? null}
        edge={MENU_EDGE}
        items={items}
        onClose={() => setMenu(null)}
      />
      {item.side !== 'system' && (
        <span className="ov-support__meta">
          {copied && (
            <span className="ov-support__copied" role="status">
              {t('common.copied')}
            </span>
          )}
          {clockTime(item.createdAt, locale)}{' '}
          {item.side === 'mine' && <Icon name="checkmark.circle" aria-label={t('support.statusDelivered')} />}
        </span>
      )}
    </li>
  );
  /* eslint-enable jsx-a11y/no-noninteractive-element-interactions, jsx-a11y/no-noninteractive-tabindex */
}

function PendingRow({ item }: { readonly item: SupportPendingItem }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const failed = item.delivery === 'failed';
  return (
    <li className="ov-support__row" data-side="mine" data-pending={item.delivery} data-testid={`support.pending.${item.clientMsgId}`}>
      {item.body && <p className="ov-support__body">{item.body}</p>}
      {item.attachmentCount > 0 && (
        <span className="ov-support__attachment">
          <Icon name="doc.text" /> {item.attachmentCount}
        </span>
      )}
      <span className="ov-support__meta">{failed ? t('support.statusFailed') : t('support.statusSending')}</span>
      {failed && (
        <span className="ov-support__row-actions">
          <Button
            testId="support.pending.retry"
            tier="tertiary"
            onClick={() => dispatch({ type: 'support.retryRequested', clientMsgId: item.clientMsgId })}
          >
            {t('support.retry')}
          </Button>
          <Button
            testId="support.pending.discard"
            tier="tertiary"
            emphasis="danger"
            onClick={() => dispatch({ type: 'support.discardRequested', clientMsgId: item.clientMsgId })}
          >
            {t('common.delete')}
          </Button>
        </span>
      )}
    </li>
  );
}

/** The local date of a time as "YYYY-MM-DD", or null when it does not parse. */
function dayOf(text: string): string | null {
  const at = Date.parse(text);
  if (!Number.isFinite(at)) return null;
  const date = new Date(at);
  return `${date.getFullYear()}-${date.getMonth() + 1}-${date.getDate()}`;
}

function FeedDay({ day, locale, children }: { readonly day: string | null; readonly locale: string; readonly children: ReactNode }) {
  const t = useTranslate();
  if (day === null) return <>{children}</>;
  const [year = 0, month = 1, date = 1] = day.split('-').map(Number);
  const at = new Date(year, month - 1, date);
  const today = new Date();
  const yesterday = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 1);
  const same = (a: Date, b: Date) => a.toDateString() === b.toDateString();
  let label: string;
  if (same(at, today)) label = t('common.today');
  else if (same(at, yesterday)) label = t('common.yesterday');
  else {
    try {
      label = at.toLocaleDateString(locale, { day: 'numeric', month: 'long' });
    } catch {
      label = at.toLocaleDateString([], { day: 'numeric', month: 'long' });
    }
  }
  return (
    <>
      <li className="ov-support__day" role="separator" aria-label={label}>
        {label}
      </li>
      {children}
    </>
  );
}

export function Feed({ support }: { readonly support: SupportSlice }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const locale = useSelector(selectLocale);
  const shown = support.feed.filter(
    (item) =>
      item.body !== '' ||
      item.attachments.length > 0 ||
      item.systemKind === 'account_restricted' ||
      item.systemKind === 'account_unrestricted',
  );
  const carried = new Set(shown.flatMap((item) => (item.clientMsgId ? [item.clientMsgId] : [])));
  const pending = support.pending.filter((item) => !carried.has(item.clientMsgId));
  const [viewing, setViewing] = useState<Viewed | null>(null);
  const scroller = useRef<HTMLDivElement>(null);
  const threadId = support.selectedThreadId;
  const firstSeq = shown[0]?.seq ?? 0;
  const lastSeq = shown.at(-1)?.seq ?? 0;
  const shape = useMemo(
    () => ({ threadId, firstSeq, lastSeq, events: shown.length, pending: pending.length }),
    [threadId, firstSeq, lastSeq, shown.length, pending.length],
  );
  const scrollToRow = useFeedScroll(scroller, shape);
  const [highlighted, highlight] = useHighlight();
  const openQuote = (seq: number) => {
    const row = scroller.current?.querySelector<HTMLElement>(`[data-seq="${seq}"]`);
    if (!row) return;
    scrollToRow(row);
    row.focus({ preventScroll: true });
    highlight(seq);
  };
  return (
    <div className="ov-support__scroller" ref={scroller} data-testid="support.scroller">
      <div className="ov-support__scrolled">
        {support.hasMoreHistory && (
          <Button
            testId="support.loadOlder"
            tier="tertiary"
            disabled={support.loadingHistory}
            onClick={() => dispatch({ type: 'support.olderRequested' })}
          >
            {t('support.loadOlder')}
          </Button>
        )}
        <ol className="ov-support__feed" data-testid="support.feed" aria-live="polite">
          {shown.map((item, index) => {
            const day = dayOf(item.createdAt);
            const previous = index > 0 ? dayOf(shown[index - 1]?.createdAt ?? '') : null;
            return (
              <FeedDay key={item.seq} day={day === previous ? null : day} locale={locale}>
                <FeedRow item={item} support={support} highlighted={highlighted === item.seq} onView={setViewing} onQuote={openQuote} />
              </FeedDay>
            );
          })}
          {pending.map((item) => (
            <PendingRow key={item.clientMsgId} item={item} />
          ))}
        </ol>
        {support.operatorTyping && (
          <p className="ov-support__typing" data-testid="support.typing">
            {t('support.typing')}
          </p>
        )}
      </div>
      {viewing && (
        <ImageViewer
          attachmentId={viewing.attachmentId}
          name={viewing.name}
          image={support.images[viewing.attachmentId]}
          onClose={() => setViewing(null)}
        />
      )}
    </div>
  );
}

export function OutgoingList({ support }: { readonly support: SupportSlice }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const locale = useSelector(selectLocale);
  if (support.outgoing.length === 0) return null;
  return (
    <ul className="ov-support__outgoing" data-testid="support.outgoing">
      {support.outgoing.map((item) => {
        const size = byteAmount(item.sizeBytes, locale);
        const status =
          item.phase === 'uploading'
            ? `${size} · ${t('support.attachmentUploading')}`
            : item.failureCode === 'too_many'
              ? t('support.attachmentTooMany', { p1: support.limits.maxAttachments })
              : item.failureCode === 'too_large'
                ? t('support.attachmentTooLargeWindows', { p1: Math.floor(support.limits.maxAttachmentBytes / 1048576) })
                : item.phase === 'failed'
                  ? t(supportErrorKey(item.failureCode))
                  : size;
        return (
          <li
            key={item.localId}
            className="ov-support__outgoing-item"
            data-phase={item.phase}
            data-testid={`support.outgoing.${item.fileName}`}
          >
            <Icon name="doc.text" />
            <span className="ov-support__outgoing-name">{item.fileName}</span>
            <span className="ov-support__outgoing-status" data-testid="support.outgoing.status">
              {status}
            </span>
            {item.phase === 'uploading' && (
              <span className="ov-support__outgoing-progress">
                <ProgressBar fraction={item.progress ?? null} label={t('support.attachmentUploadProgress', { p1: item.fileName })} />
              </span>
            )}
            {item.phase === 'failed' && item.failureCode !== 'too_many' && item.failureCode !== 'too_large' && (
              <Button
                testId="support.outgoing.retry"
                tier="tertiary"
                onClick={() => dispatch({ type: 'support.attachmentRetryRequested', localId: item.localId })}
              >
                {t('support.attachmentRetry')}
              </Button>
            )}
            <button
              type="button"
              className="ov-support__icon-button"
              aria-label={t('support.attachRemove')}
              data-testid="support.outgoing.remove"
              onClick={() => dispatch({ type: 'support.attachmentRemoved', localId: item.localId })}
            >
              <Icon name="xmark.circle" />
            </button>
          </li>
        );
      })}
    </ul>
  );
}

/** The status line over the send button: the rate pause, else the last error with a way to close it. */
function StatusPill({ support, now }: { readonly support: SupportSlice; readonly now: number }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const seconds = support.sendingAllowedAt === null ? 0 : Math.ceil((support.sendingAllowedAt - now) / 1000);
  if (seconds > 0) {
    return (
      <p className="ov-support__pill" role="status" data-testid="support.pill">
        {seconds >= 60
          ? t('support.rateLimitedMinutesWindows', { p1: Math.ceil(seconds / 60) })
          : t('support.rateLimitedSecondsWindows', { p1: seconds })}
      </p>
    );
  }
  if (support.lastError === null || support.lastError === 'rate_limited') return null;
  return (
    <p className="ov-support__pill" data-tone="failure" role="status" data-testid="support.pill">
      {t(supportErrorKey(support.lastError))}
      <Button testId="support.pill.dismiss" tier="tertiary" onClick={() => dispatch({ type: 'support.failureDismissed' })}>
        {t('common.done')}
      </Button>
    </p>
  );
}

function useNow(active: boolean) {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!active) return undefined;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [active]);
  return now;
}

/** Pasting files anywhere in the form or the conversation attaches them; the effect reads their bytes. */
export function usePasteFiles(): (event: ClipboardEvent) => void {
  const dispatch = useDispatch();
  return (event) => {
    const files: PastedFile[] = [...event.clipboardData.files];
    if (files.length > 0) dispatch({ type: 'support.filesPasted', files });
  };
}

/** The conversation's attach control when the journal has records: a file, or one of the journal's scopes. */
function AttachMenu({ support }: { readonly support: SupportSlice }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const trigger = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState(false);
  const survey = support.journals;
  const items: MenuItem[] = [
    {
      kind: 'command',
      id: 'file',
      icon: 'doc.on.doc',
      label: t('support.attachFile'),
      disabled: !canAttach(support),
      onSelect: () => dispatch({ type: 'support.attachRequested' }),
    },
    { kind: 'section', id: 'journals', label: t('support.journal.titleWindows') },
    ...availableScopes(survey).map((scope): MenuItem => ({
      kind: 'command',
      id: scope,
      icon: 'doc.text.magnifyingglass',
      label: `${t(`support.journal.${scope}Windows`)} · ${t('support.journal.countWindows', { p1: survey ? journalCount(survey, scope) : 0 })}`,
      disabled: !canAttachJournal(support, scope),
      onSelect: () => dispatch({ type: 'support.journalAttachRequested', journal: scope }),
    })),
  ];
  return (
    <>
      <button
        ref={trigger}
        type="button"
        className="ov-button ov-button--secondary"
        aria-haspopup="menu"
        aria-expanded={open}
        data-testid="support.attach"
        onClick={() => setOpen(true)}
      >
        <Icon name="paperclip" className="ov-button__icon" />
        <span className="ov-button__label">{t('support.attach')}</span>
      </button>
      <Menu
        testId="support.attach.menu"
        label={t('support.attach')}
        open={open}
        anchor={trigger}
        items={items}
        onClose={() => setOpen(false)}
      />
    </>
  );
}

/** The composer of an open thread, or the form of a new ticket: one text field, attachments and send. */
export function Composer({ support, newTicket }: { readonly support: SupportSlice; readonly newTicket: boolean }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const now = useNow(support.sendingAllowedAt !== null);
  const paused = support.sendingAllowedAt !== null && support.sendingAllowedAt > now;
  const left = Math.max(0, support.limits.maxBodyChars - codePoints(support.draft));
  const send = () => {
    if (!paused) dispatch({ type: 'support.sendRequested' });
  };
  const onKey = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== 'Enter' || event.nativeEvent.isComposing) return;
    if (newTicket ? event.ctrlKey || event.metaKey : !event.shiftKey) {
      event.preventDefault();
      send();
    }
  };
  const reply = support.replyToSeq > 0 ? support.feed.find((item) => item.seq === support.replyToSeq) : undefined;
  return (
    <div className="ov-support__composer" data-testid={newTicket ? 'support.form' : 'support.composer'}>
      {reply && (
        <p className="ov-support__reply-strip">
          <span>{reply.body || t('support.quoteMissing')}</span>
          <Button testId="support.reply.cancel" tier="tertiary" onClick={() => dispatch({ type: 'support.replyToSelected', seq: 0 })}>
            {t('common.cancel')}
          </Button>
        </p>
      )}
      <textarea
        className="ov-support__input"
        data-testid="support.draft"
        rows={newTicket ? 5 : 1}
        maxLength={support.limits.maxBodyChars}
        aria-label={newTicket ? t('support.describeIssue') : t('support.composerPlaceholder')}
        placeholder={newTicket ? t('support.describeIssue') : t('support.composerPlaceholder')}
        value={support.draft}
        onChange={(event) => dispatch({ type: 'support.draftChanged', text: event.target.value })}
        onKeyDown={onKey}
      />
      {left <= 200 && (
        <p className="ov-support__counter" data-testid="support.counter">
          {t('support.charactersLeft', { p1: left })}
        </p>
      )}
      {newTicket && (
        <h3 className="ov-support__attachments-title" data-testid="support.attachments.title">
          {t('support.attachmentsTitleWindows')}
          {support.outgoing.length > 0 && ` ${support.outgoing.length}/${support.limits.maxAttachments}`}
        </h3>
      )}
      <OutgoingList support={support} />
      {uploadBlocked(support) && <p className="ov-support__warning">{t('support.errorAttachmentUpload')}</p>}
      <StatusPill support={support} now={now} />
      <div className="ov-support__composer-actions">
        {newTicket || availableScopes(support.journals).length === 0 ? (
          <Button
            testId="support.attach"
            tier="secondary"
            icon="doc.on.doc"
            disabled={!canAttach(support)}
            onClick={() => dispatch({ type: 'support.attachRequested' })}
          >
            {newTicket ? t('support.attachFile') : t('support.attach')}
          </Button>
        ) : (
          <AttachMenu support={support} />
        )}
        <Button testId="support.send" disabled={!canSend(support) || paused} onClick={send} icon="arrow.up">
          {t('support.send')}
        </Button>
      </div>
      {newTicket && support.outgoing.length > 0 && <p className="ov-support__note">{t('support.attachmentsLaterWindows')}</p>}
      {newTicket && <p className="ov-support__note">{t('support.closePolicy')}</p>}
    </div>
  );
}

export function Conversation({ support, inWindow }: { readonly support: SupportSlice; readonly inWindow: boolean }) {
  const dispatch = useDispatch();
  const thread = selectedThread(support);
  const onPaste = usePasteFiles();
  return (
    <div className="ov-support__conversation" data-testid="support.conversation" onPaste={onPaste}>
      <Feed support={support} />
      {support.restriction ? (
        <Intro reason="restricted" />
      ) : thread?.isOpen ? (
        <Composer support={support} newTicket={false} />
      ) : (
        <Intro
          reason="closed"
          onAction={
            !inWindow && canOpenThread(support)
              ? () => {
                  dispatch({ type: 'support.threadSelected', threadId: null });
                  dispatch({ type: 'support.newThreadToggled', composing: true });
                }
              : undefined
          }
        />
      )}
    </div>
  );
}

export function useSupport(): SupportSlice {
  return useSelector(selectSupport);
}
