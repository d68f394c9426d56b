import { useTranslate } from '../i18n';

// The detached support conversation takes this place.
export function SupportWindowView({ threadId }: { threadId: string }) {
  const t = useTranslate();
  return (
    <main data-view="support" data-thread-id={threadId}>
      {t('common.loading')}
    </main>
  );
}
