import { StatusPill } from '../../design';
import { useI18n, useTranslate } from '../../i18n';
import { routeName, routeParam } from '../../store/shell/routes';
import { Placeholder, ScreenFrame } from '../shell/ScreenFrame';
import { routeTexts } from './route-table';

/** A settings route whose own screen is not in this window yet: its title, detail and parameter. */
export function RoutePage({ route, onBack }: { readonly route: string; readonly onBack: () => void }) {
  const t = useTranslate();
  const i18n = useI18n();
  const name = routeName(route);
  const param = routeParam(route);
  const texts = routeTexts(name, (key) => i18n.has(key));
  return (
    <ScreenFrame
      testId={`settings.${name}`}
      title={t(texts.title)}
      subtitle={texts.detail ? t(texts.detail) : undefined}
      trailing={param ? <StatusPill>{param}</StatusPill> : undefined}
      onBack={onBack}
    >
      <Placeholder />
      <p className="ov-route-page__note">{route}</p>
    </ScreenFrame>
  );
}
