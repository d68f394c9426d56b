import type { KeyboardEvent } from 'react';
import { BrandMark, Icon } from '../../design';
import { useTranslate } from '../../i18n';
import { TABS, type Tab } from '../../store/shell/routes';

export const TAB_LOOKS: Readonly<Record<Tab, { readonly icon: string; readonly title: string }>> = {
  home: { icon: 'shield', title: 'navigation.home' },
  locations: { icon: 'globe', title: 'navigation.locations' },
  devices: { icon: 'laptopcomputer.and.iphone', title: 'navigation.devices' },
  support: { icon: 'bubble.left.and.bubble.right', title: 'navigation.support' },
  settings: { icon: 'gearshape', title: 'navigation.settings' },
};

export interface NavigationProps {
  readonly kind: 'tabBar' | 'sidebar';
  readonly active: Tab;
  readonly supportBadge: number;
  readonly onSelect: (tab: Tab) => void;
  readonly hidden?: boolean;
}

/** The five tabs: a bar along the foot of a narrow window, a sidebar in a wide one. */
export function Navigation({ kind, active, supportBadge, onSelect, hidden }: NavigationProps) {
  const t = useTranslate();
  // On each tab, not the list: the list itself takes no focus.
  const onKeyDown = (event: KeyboardEvent<HTMLButtonElement>) => {
    if (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight' && event.key !== 'ArrowUp' && event.key !== 'ArrowDown') return;
    const horizontal = event.key === 'ArrowLeft' || event.key === 'ArrowRight';
    if (horizontal !== (kind === 'tabBar')) return;
    event.preventDefault();
    const step = event.key === 'ArrowLeft' || event.key === 'ArrowUp' ? -1 : 1;
    const next = TABS[(TABS.indexOf(active) + step + TABS.length) % TABS.length]!;
    onSelect(next);
    event.currentTarget.parentElement?.querySelector<HTMLElement>(`[data-tab="${next}"]`)?.focus();
  };
  return (
    <nav className={`ov-nav ov-nav--${kind}`} data-testid={`shell.${kind}`} hidden={hidden} inert={hidden || undefined} data-zone={kind}>
      {kind === 'sidebar' && (
        <div className="ov-nav__brand" data-drag-region="true">
          <Icon name="shield.lefthalf.filled" size={22} />
          <span>{t('app.name')}</span>
        </div>
      )}
      <div role="tablist" aria-orientation={kind === 'tabBar' ? 'horizontal' : 'vertical'} className="ov-nav__tabs">
        {TABS.map((tab, index) => {
          const badge = tab === 'support' && supportBadge > 0 ? supportBadge : 0;
          return (
            <button
              key={tab}
              type="button"
              role="tab"
              id={`tab.${tab}`}
              data-tab={tab}
              data-testid={`tab.${tab}`}
              data-autofocus={index === 0 ? 'true' : undefined}
              aria-selected={tab === active}
              aria-controls={`panel.${tab}`}
              className="ov-nav__tab"
              onClick={() => onSelect(tab)}
              onKeyDown={onKeyDown}
            >
              <Icon name={TAB_LOOKS[tab].icon} className="ov-nav__icon" />
              <span className="ov-nav__label">{t(TAB_LOOKS[tab].title)}</span>
              {badge > 0 && (
                <>
                  <span className="ov-nav__badge" aria-hidden="true">
                    {badge}
                  </span>
                  <span className="ov-visually-hidden">{t('support.unread', { count: badge })}</span>
                </>
              )}
            </button>
          );
        })}
      </div>
    </nav>
  );
}

export function BrandTitle() {
  const t = useTranslate();
  return (
    <span className="ov-title-bar__brand">
      <BrandMark size={18} />
      <span>{t('app.name')}</span>
    </span>
  );
}
