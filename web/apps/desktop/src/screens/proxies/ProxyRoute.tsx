import { useTranslate } from '../../i18n';
import { ChainPicture, HealthPicture, type RouteStep } from '../scene/RoutePictures';
import type { RouteLeg } from './proxy-view';

const routeSteps = (node: string): RouteStep[] => [
  { icon: 'desktopcomputer', label: undefined },
  { icon: 'server.rack', label: node },
  { icon: 'globe', label: undefined },
];

/**
 * Computer, proxy, internet: the road a proxy's traffic takes, named by its caption since the drawing itself is
 * hidden from assistive technology. Without legs the proxy is still to come, so the road bypasses it.
 */
export function ProxyRoute({ node, legs }: { readonly node?: string; readonly legs?: readonly [RouteLeg, RouteLeg] }) {
  const t = useTranslate();
  const steps = routeSteps(node ?? t('proxyUi.node'));
  return (
    <figure className="ov-proxies__route" data-testid="proxy.route">
      <figcaption className="ov-proxies__route-caption">{t('proxyUi.route')}</figcaption>
      {legs ? <HealthPicture steps={steps} states={legs} /> : <ChainPicture steps={steps} tunnel={false} pending />}
    </figure>
  );
}
