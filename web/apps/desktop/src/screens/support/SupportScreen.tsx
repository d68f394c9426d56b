import type { KeyboardEvent } from 'react';
import { Button, Icon } from '../../design';
import { useTranslate } from '../../i18n';
import { useDispatch, useSelector } from '../../store/hooks';
import {
  canAttachJournal,
  canOpenThread,
  journalCount,
  offeredScopes,
  selectedThread,
  type SupportSlice,
  type SupportTopic,
} from '../../store/slices/support';
import { GuestInvitation, selectGuest } from '../shell/OtherTab';
import { ScreenFrame } from '../shell/ScreenFrame';
import { Composer, ConnectionBanner, Conversation, Intro, ThreadList, TicketChip, usePasteFiles, useSupport } from './parts';
import './support.css';

const TOPICS: readonly SupportTopic[] = ['vpn', 'proxy', 'payment', 'other'];

function TopicPicker({ support }: { readonly support: SupportSlice }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const choose = (topic: SupportTopic) => dispatch({ type: 'support.topicChosen', topic });
  const onKey = (event: KeyboardEvent, index: number) => {
    const step =
      event.key === 'ArrowRight' || event.key === 'ArrowDown' ? 1 : event.key === 'ArrowLeft' || event.key === 'ArrowUp' ? -1 : 0;
    if (step === 0) return;
    event.preventDefault();
    const next = TOPICS[(index + step + TOPICS.length) % TOPICS.length] ?? 'vpn';
    choose(next);
    document.querySelector<HTMLElement>(`[data-testid="support.topic.${next}"]`)?.focus();
  };
  return (
    <div className="ov-support__topics" role="radiogroup" aria-label={t('support.topic.titleWindows')}>
      <p className="ov-support__label">{t('support.topic.titleWindows')}</p>
      {TOPICS.map((topic, index) => {
        const checked = support.topic === topic;
        return (
          <button
            key={topic}
            type="button"
            role="radio"
            aria-checked={checked}
            tabIndex={checked || (support.topic === null && index === 0) ? 0 : -1}
            className="ov-support__topic"
            data-testid={`support.topic.${topic}`}
            onClick={() => choose(topic)}
            onKeyDown={(event) => onKey(event, index)}
          >
            {t(`support.topic.${topic}`)}
          </button>
        );
      })}
    </div>
  );
}

/** The logs a ticket may carry for its topic: one toggle per scope the journal has records for. */
function JournalChoices({ support }: { readonly support: SupportSlice }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const scopes = offeredScopes(support.journals, support.topic);
  const survey = support.journals;
  if (survey === null || scopes.length === 0) return null;
  return (
    <div className="ov-support__journals" role="group" aria-label={t('support.journal.titleWindows')} data-testid="support.journals">
      <p className="ov-support__label">{t('support.journal.titleWindows')}</p>
      <p className="ov-support__note">{t('support.journal.hintWindows')}</p>
      {scopes.map((scope) => {
        const attached = support.outgoing.find((item) => item.journal === scope);
        const collecting = support.collectingJournal === scope;
        const detail = collecting
          ? t('support.journal.collectingWindows')
          : `${t(`support.journal.${scope}DetailWindows`)} · ${t('support.journal.countWindows', { p1: journalCount(survey, scope) })}`;
        return (
          <button
            key={scope}
            type="button"
            className="ov-support__journal"
            aria-pressed={attached !== undefined}
            disabled={!collecting && !attached && !canAttachJournal(support, scope)}
            data-testid={`support.journal.${scope}`}
            onClick={() =>
              dispatch(
                attached
                  ? { type: 'support.attachmentRemoved', localId: attached.localId }
                  : { type: 'support.journalAttachRequested', journal: scope },
              )
            }
          >
            <Icon name="doc.text.magnifyingglass" />
            <span className="ov-support__thread-text">
              <span className="ov-support__thread-subject">{t(`support.journal.${scope}Windows`)}</span>
              <span className="ov-support__thread-preview">{detail}</span>
            </span>
          </button>
        );
      })}
    </div>
  );
}

function NewTicketForm({ support }: { readonly support: SupportSlice }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const onPaste = usePasteFiles();
  return (
    <div className="ov-support__new" data-testid="support.new" onPaste={onPaste}>
      <TopicPicker support={support} />
      {support.topic === 'other' && (
        <label className="ov-support__subject">
          <span className="ov-support__label">
            {t('support.newSubject')} <small>{t('support.subjectOptionalWindows')}</small>
          </span>
          <input
            className="ov-support__input"
            data-testid="support.subject"
            maxLength={120}
            placeholder={t('support.subjectExample')}
            value={support.subject}
            onChange={(event) => dispatch({ type: 'support.subjectChanged', text: event.target.value })}
          />
        </label>
      )}
      <JournalChoices support={support} />
      <Composer support={support} newTicket />
    </div>
  );
}

/** The support tab: the open tickets, one conversation, or the form of a new ticket. */
export function SupportScreen() {
  const t = useTranslate();
  const dispatch = useDispatch();
  const guest = useSelector(selectGuest);
  const support = useSupport();
  const thread = selectedThread(support);

  if (guest) {
    return (
      <ScreenFrame testId="support" title={t('support.title')}>
        <GuestInvitation surface="Support" onSignIn={() => dispatch({ type: 'auth.signInPresented' })} />
      </ScreenFrame>
    );
  }
  if (!support.available) {
    return (
      <ScreenFrame testId="support" title={t('support.title')}>
        <Intro reason="unavailable" />
      </ScreenFrame>
    );
  }

  const composing = support.composingNewThread;
  const title = composing ? t('support.newTitle') : (thread?.subject ?? t('support.title'));
  const back = thread
    ? () => dispatch({ type: 'support.threadSelected', threadId: null })
    : composing
      ? () => dispatch({ type: 'support.newThreadToggled', composing: false })
      : undefined;
  let trailing = null;
  if (thread && !support.detached) {
    trailing = (
      <Button
        testId="support.detach"
        tier="tertiary"
        icon="square.on.square"
        onClick={() => dispatch({ type: 'shell.supportWindowRequested', threadId: thread.threadId })}
      >
        {t('support.panel.detach')}
      </Button>
    );
  } else if (!thread && !composing && support.threads.length > 0 && canOpenThread(support)) {
    trailing = (
      <Button
        testId="support.newTicket"
        tier="tertiary"
        icon="plus.circle"
        onClick={() => dispatch({ type: 'support.newThreadToggled', composing: true })}
      >
        {t('support.newTitle')}
      </Button>
    );
  }

  let body;
  if (composing) body = <NewTicketForm support={support} />;
  else if (!thread) body = <ThreadList support={support} />;
  else if (support.detached) {
    body = (
      <div className="ov-support__intro" data-testid="support.detached">
        <Icon name="square.on.square" className="ov-support__intro-glyph" />
        <h2 className="ov-support__intro-title">{t('support.screen.detachedTitle')}</h2>
        <p className="ov-support__intro-detail">{t('support.screen.detachedText')}</p>
      </div>
    );
  } else body = <Conversation support={support} inWindow={false} />;
  const inConversation = !composing && thread !== undefined && !support.detached;

  return (
    <ScreenFrame
      testId="support"
      title={title}
      subtitle={thread ? <TicketChip threadId={thread.threadId} /> : undefined}
      onBack={back}
      trailing={trailing}
    >
      <div className={inConversation ? 'ov-support ov-support--conversation' : 'ov-support'} data-connection={support.connection}>
        <ConnectionBanner support={support} />
        {body}
      </div>
    </ScreenFrame>
  );
}
