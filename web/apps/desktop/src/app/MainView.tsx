import { useTranslate } from '../i18n';

// The application shell takes this place; until it lands the window shows the product's name.
export function MainView() {
  const t = useTranslate();
  return <main data-view="main">{t('app.name')}</main>;
}
