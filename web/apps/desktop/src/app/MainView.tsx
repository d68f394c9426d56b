import { useTranslate } from '../i18n';

// The application shell takes this place; until it lands the window says it is loading.
export function MainView() {
  const t = useTranslate();
  return <main data-view="main">{t('common.loading')}</main>;
}
