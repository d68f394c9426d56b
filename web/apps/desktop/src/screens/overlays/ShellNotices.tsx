import { useEffect, useState } from 'react';
import { NoticeStack, type NoticeView } from '../../design';
import { useTranslate } from '../../i18n';
import { useDispatch, useSelector } from '../../store/hooks';
import type { AppState } from '../../store/state';

const selectNotices = (state: AppState) => state.shell.notices;
const selectAnnounced = (state: AppState) => state.shell.noticeSequence;

function useDocumentHidden(): boolean {
  const [hidden, setHidden] = useState(() => document.hidden);
  useEffect(() => {
    const update = () => setHidden(document.hidden);
    document.addEventListener('visibilitychange', update);
    return () => document.removeEventListener('visibilitychange', update);
  }, []);
  return hidden;
}

/** The shell's notices in the design system's stack; the newest is read out once. */
export function ShellNotices({ covered = false }: { readonly covered?: boolean }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const notices = useSelector(selectNotices);
  const announced = useSelector(selectAnnounced);
  const hidden = useDocumentHidden();
  const views: NoticeView[] = notices.map((notice) => {
    const dismiss = () => dispatch({ type: 'shell.noticeDismissed', id: notice.id, sequence: notice.sequence });
    return {
      id: notice.id,
      tone: notice.tone,
      title: t(notice.titleKey),
      message: notice.messageKey ? t(notice.messageKey) : null,
      raise: notice.sequence,
      dismiss,
      action:
        notice.action && notice.actionKey
          ? {
              title: t(notice.actionKey),
              perform: () => {
                dispatch(notice.action!);
                dismiss();
              },
            }
          : null,
    };
  });
  const spoken = notices.find((notice) => notice.sequence === announced);
  return (
    <>
      <NoticeStack notices={views} paused={covered || hidden} />
      <div className="ov-visually-hidden" role="status" aria-live="polite">
        {spoken ? (spoken.messageKey ? `${t(spoken.titleKey)}. ${t(spoken.messageKey)}` : t(spoken.titleKey)) : ''}
      </div>
    </>
  );
}
