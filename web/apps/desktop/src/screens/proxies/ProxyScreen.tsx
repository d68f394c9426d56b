import { useEffect, useRef } from 'react';
import { useTranslate } from '../../i18n';
import { useDispatch, useSelector } from '../../store/hooks';
import { selectedProxy } from '../../store/slices/proxies';
import type { AppState } from '../../store/state';
import { SceneEmpty } from '../scene/scene';
import { ScreenFrame } from '../shell/ScreenFrame';
import { ProxyList } from './ProxyList';
import { ProxyProfile } from './ProxyProfile';
import './proxies.css';

const selectSupported = (state: AppState) => state.proxies.supported;
const selectSelected = (state: AppState) => selectedProxy(state.proxies);

/** The proxies route: the list, or the profile of the selected proxy. */
export function ProxyScreen({ onBack, openRoute }: { readonly onBack: () => void; readonly openRoute: (route: string) => void }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const supported = useSelector(selectSupported);
  const selected = useSelector(selectSelected);
  const selectedId = selected?.id ?? null;
  const shown = useRef(selectedId);
  // The list and the profile replace each other whole, so the control pressed to switch is gone and the focus
  // would fall to the page: it goes to the profile's back button, or back to the proxy's row.
  useEffect(() => {
    const before = shown.current;
    shown.current = selectedId;
    if (before === selectedId || (document.activeElement !== null && document.activeElement !== document.body)) return;
    const target = selectedId !== null ? 'settings.proxyProfile.back' : `proxy.row.${before}`;
    document.querySelector<HTMLElement>(`[data-testid="${CSS.escape(target)}"]`)?.focus();
  }, [selectedId]);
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
        key="profile"
        testId="settings.proxyProfile"
        title={selected.displayName || selected.host || t('proxy.title')}
        onBack={() => dispatch({ type: 'proxy.deselected' })}
      >
        <ProxyProfile proxy={selected} />
      </ScreenFrame>
    );
  }
  return (
    <ScreenFrame key="list" testId="settings.proxy" title={t('proxy.title')} onBack={onBack}>
      <ProxyList openRoute={openRoute} />
    </ScreenFrame>
  );
}
