import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { Icon } from '../../design';
import { useHost } from '../../host/provider';
import { useI18n } from '../../i18n';

const FALLBACKS: Readonly<Record<string, string>> = {
  'shell.window.minimize': 'Minimize',
  'shell.window.maximize': 'Maximize',
  'shell.window.restore': 'Restore down',
  'shell.window.close': 'Close',
};

/** The window's own title bar: a drag region and the minimize, maximize and close buttons. */
export function WindowControls({ leading, onClose }: { readonly leading?: ReactNode; readonly onClose?: () => void }) {
  const host = useHost();
  const i18n = useI18n();
  const [maximized, setMaximized] = useState(false);
  const label = (key: string) => (i18n.has(key) ? i18n.t(key) : FALLBACKS[key]!);

  const reread = useCallback(() => {
    host.windowIsMaximized().then(setMaximized, () => {});
  }, [host]);

  useEffect(() => {
    reread();
    window.addEventListener('resize', reread);
    return () => window.removeEventListener('resize', reread);
  }, [reread]);

  const toggle = () => {
    host.windowToggleMaximize().then(reread, () => {});
  };
  const close = onClose ?? (() => void host.windowHide().catch(() => {}));
  return (
    <div className="ov-title-bar" data-drag-region="true" data-testid="titlebar">
      <div className="ov-title-bar__leading" data-drag-region="true">
        {leading}
      </div>
      <div className="ov-title-bar__buttons">
        <button
          type="button"
          className="ov-title-bar__button"
          aria-label={label('shell.window.minimize')}
          onClick={() => void host.windowMinimize().catch(() => {})}
        >
          <Icon name="minus" />
        </button>
        <button
          type="button"
          className="ov-title-bar__button"
          aria-label={label(maximized ? 'shell.window.restore' : 'shell.window.maximize')}
          onClick={toggle}
        >
          <Icon name={maximized ? 'square.on.square' : 'square'} />
        </button>
        <button
          type="button"
          className="ov-title-bar__button ov-title-bar__button--close"
          aria-label={label('shell.window.close')}
          onClick={close}
        >
          <Icon name="xmark" />
        </button>
      </div>
    </div>
  );
}
