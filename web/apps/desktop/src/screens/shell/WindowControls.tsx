import type { ReactNode } from 'react';
import { Icon } from '../../design';
import { useI18n } from '../../i18n';
import { useDispatch, useSelector } from '../../store/hooks';
import type { AppState } from '../../store/state';

const FALLBACKS: Readonly<Record<string, string>> = {
  'shell.window.minimize': 'Minimize',
  'shell.window.maximize': 'Maximize',
  'shell.window.restore': 'Restore down',
  'shell.window.close': 'Close',
};

const selectMaximized = (state: AppState) => state.shell.window.maximized;

/** The window's own title bar: a drag region and the minimize, maximize and close buttons. */
export function WindowControls({ leading }: { readonly leading?: ReactNode }) {
  const dispatch = useDispatch();
  const i18n = useI18n();
  const maximized = useSelector(selectMaximized);
  const label = (key: string) => (i18n.has(key) ? i18n.t(key) : FALLBACKS[key]!);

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
          onClick={() => dispatch({ type: 'shell.windowMinimizeRequested' })}
        >
          <Icon name="minus" />
        </button>
        <button
          type="button"
          className="ov-title-bar__button"
          aria-label={label(maximized ? 'shell.window.restore' : 'shell.window.maximize')}
          onClick={() => dispatch({ type: 'shell.windowMaximizeToggleRequested' })}
        >
          <Icon name={maximized ? 'square.on.square' : 'square'} />
        </button>
        <button
          type="button"
          className="ov-title-bar__button ov-title-bar__button--close"
          aria-label={label('shell.window.close')}
          onClick={() => dispatch({ type: 'shell.windowCloseRequested' })}
        >
          <Icon name="xmark" />
        </button>
      </div>
    </div>
  );
}
