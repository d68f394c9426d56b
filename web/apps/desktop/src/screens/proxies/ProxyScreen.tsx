import { useTranslate } from '../../i18n';
import { useDispatch, useSelector } from '../../store/hooks';
import { selectedProxy } from '../../store/slices/proxies';
import type { AppState } from '../../store/state';
import { SceneEmpty } from '../scene/scene';
import { ScreenFrame } from '../shell/ScreenFrame';
import { ProxyList } from './ProxyList';
import { ProxyProfile } from './ProxyProfile';

const selectSupported = (state: AppState) => state.proxies.supported;
const selectSelected = (state: AppState) => selectedProxy(state.proxies);

/** The proxies route: the list, or the profile of the selected proxy. */
export function ProxyScreen({ onBack, openRoute }: { readonly onBack: () => void; readonly openRoute: (route: string) => void }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const supported = useSelector(selectSupported);
  const selected = useSelector(selectSelected);
  if (!supported) {
    return (
      <ScreenFrame testId="settings.proxy" title={t('proxy.title')} onBack={onBack} unavailable>
        <SceneEmpty icon="network.slash" title={t('proxy.list.emptyTitle')} detail={t('proxy.detail')} />
      </ScreenFrame>
    );
  }
  if (selected) {
    return (
      <ScreenFrame
        testId="settings.proxyProfile"
        title={selected.displayName || selected.host || t('proxy.title')}
        onBack={() => dispatch({ type: 'proxy.deselected' })}
      >
        <ProxyProfile proxy={selected} />
      </ScreenFrame>
    );
  }
  return (
    <ScreenFrame testId="settings.proxy" title={t('proxy.title')} onBack={onBack}>
      <ProxyList openRoute={openRoute} />
    </ScreenFrame>
  );
}
