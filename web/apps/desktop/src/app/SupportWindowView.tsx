import { useEffect } from 'react';
import { Icon } from '../design';
import { useTranslate } from '../i18n';
import { ConnectionBanner, Conversation, TicketChip, useSupport } from '../screens/support/parts';
import { ScreenFrame } from '../screens/shell/ScreenFrame';
import { WindowControls } from '../screens/shell/WindowControls';
import { useDispatch, useSelector } from '../store/hooks';
import type { AppState } from '../store/state';
import '../screens/support/support.css';

const selectPinned = (state: AppState) => state.shell.window.pinned;

/** A detached support conversation: one thread in a window of its own, which may stay above the others. */
export function SupportWindowView({ threadId }: { threadId: string }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const support = useSupport();
  const pinned = useSelector(selectPinned);
  const thread = support.threads.find((entry) => entry.threadId === threadId);

  useEffect(() => {
    dispatch({ type: 'support.conversationRequested', threadId });
  }, [dispatch, threadId]);

  // A thread the operator closed, or one that is gone, takes its window with it once the link says so.
  const gone = support.connection === 'live' && !thread;
  useEffect(() => {
    if (gone) dispatch({ type: 'shell.windowCloseRequested' });
  }, [gone, dispatch]);

  return (
    <main className="ov-support__window" data-view="support" data-thread-id={threadId}>
      <WindowControls />
      <ScreenFrame
        testId="supportWindow"
        title={thread?.subject ?? t('support.title')}
        subtitle={<TicketChip threadId={threadId} />}
        trailing={
          <button
            type="button"
            className="ov-support__icon-button ov-support__pin"
            aria-pressed={pinned}
            aria-label={t('support.window.pin')}
            title={t('support.window.pin')}
            data-testid="supportWindow.pin"
            onClick={() => dispatch({ type: 'shell.windowPinRequested', pinned: !pinned })}
          >
            <Icon name="bookmark.fill" />
          </button>
        }
      >
        <div className="ov-support ov-support--conversation" data-connection={support.connection}>
          <ConnectionBanner support={support} />
          {support.selectedThreadId === threadId && <Conversation support={support} inWindow />}
        </div>
      </ScreenFrame>
    </main>
  );
}
