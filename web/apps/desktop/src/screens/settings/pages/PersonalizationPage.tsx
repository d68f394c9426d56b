import { useEffect, useState } from 'react';
import { AppearanceTile, Flag, Icon, readSystemAppearance, ToggleRow, watchSystemAppearance, type SystemAppearance } from '../../../design';
import { LANGUAGES, resolveLanguage, useTranslate } from '../../../i18n';
import { useDispatch, useSelector } from '../../../store/hooks';
import type { Theme } from '../../../store/slices/settings';
import type { AppState } from '../../../store/state';
import type { Action } from '../../../store/types';
import { SceneChoice, SceneChoices, SceneSection } from '../../scene/scene';
import { ScreenFrame } from '../../shell/ScreenFrame';
import './pages.css';

const selectSettings = (state: AppState) => state.settings;

const THEME_HEADINGS: Readonly<Record<Theme, string>> = {
  system: 'personalization.systemTheme',
  light: 'personalization.lightTheme',
  dark: 'personalization.darkTheme',
};
const THEMES: readonly Theme[] = ['system', 'light', 'dark'];

function useSystemAppearance(): SystemAppearance {
  const [system, setSystem] = useState(readSystemAppearance);
  useEffect(() => watchSystemAppearance(setSystem), []);
  return system;
}

/** A title whose detail only assistive technology reads, where a visible detail would crowd the row. */
function Hidden({ title, detail }: { readonly title: string; readonly detail: string }) {
  return (
    <>
      {title}
      <span className="ov-visually-hidden"> {detail}</span>
    </>
  );
}

/** The language the system's rule picks when the preference is the system's. */
export const systemLocale = () => resolveLanguage(null, typeof navigator === 'undefined' ? null : navigator.language);

export function PersonalizationPage({ onBack }: { readonly onBack: () => void }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const settings = useSelector(selectSettings);
  const system = useSystemAppearance();
  const heading =
    settings.theme === 'system'
      ? `${t(THEME_HEADINGS.system)} · ${t(system.prefersDark ? 'personalization.nowDark' : 'personalization.nowLight')}`
      : t(THEME_HEADINGS[settings.theme]);
  const chooseLanguage = (preference: string) =>
    dispatch({ type: 'settings.localeChanged', preference, locale: preference === 'system' ? systemLocale() : preference });
  const toggle = (type: Extract<Action, { enabled: boolean }>['type']) => (enabled: boolean) => dispatch({ type, enabled });
  return (
    <ScreenFrame testId="settings.personalization" title={t('settings.personalization.section')} onBack={onBack}>
      <div className="ov-settings-page">
        <SceneSection icon="circle.lefthalf.filled" title={heading} testId="personalization.appearance">
          <div className="ov-appearance-tiles" role="radiogroup" aria-label={t('appearance.title')}>
            {THEMES.map((theme) => (
              <AppearanceTile
                key={theme}
                testId={`appearance.${theme}`}
                choice={theme}
                label={t(`appearance.${theme}`)}
                selected={settings.theme === theme}
                onSelect={() => dispatch({ type: 'settings.themeChanged', theme })}
              />
            ))}
          </div>
        </SceneSection>
        <SceneSection icon="globe" title={t('personalization.interface')} testId="personalization.interface">
          <div className="ov-settings-page__label" id="language-title">
            {t('settings.language.title')}
          </div>
          <p className="ov-settings-page__hint">{t('language.hintWindows')}</p>
          <SceneChoices label={t('settings.language.title')} testId="settings.language">
            <SceneChoice
              testId="language.system"
              title={t('language.systemWindows')}
              leading={<Icon name="globe" size={20} />}
              selected={settings.localePreference === 'system'}
              onSelect={() => chooseLanguage('system')}
            />
            {LANGUAGES.map((language) => (
              <SceneChoice
                key={language.code}
                testId={`language.${language.code}`}
                title={<span lang={language.code}>{language.name}</span>}
                leading={<Flag code={language.flagRegion} size={22} />}
                selected={settings.localePreference === language.code}
                onSelect={() => chooseLanguage(language.code)}
              />
            ))}
          </SceneChoices>
          <ToggleRow
            testId="motion.disable"
            icon="sparkles"
            title={<Hidden title={t('motion.disable')} detail={t('motion.disable.detail')} />}
            checked={settings.stillness}
            onChange={toggle('settings.stillnessChanged')}
          />
          {system.prefersReducedMotion && <p className="ov-settings-page__hint">{t('motion.system.hint')}</p>}
        </SceneSection>
        <SceneSection icon="house" title={t('personalization.homeScreen.title')} testId="personalization.home">
          <ToggleRow
            testId="personalization.trafficSpeed"
            title={t('personalization.trafficSpeed.title')}
            detail={t('personalization.trafficSpeed.detail')}
            checked={settings.trafficSpeed}
            onChange={toggle('settings.trafficSpeedChanged')}
          />
          <ToggleRow
            testId="personalization.trafficFull"
            title={t('personalization.trafficFull.title')}
            detail={t('personalization.trafficFull.detail')}
            checked={settings.trafficFull}
            onChange={toggle('settings.trafficFullChanged')}
          />
        </SceneSection>
        <SceneSection icon="power" title={t('personalization.onStartup')} testId="personalization.startup">
          <ToggleRow
            testId="settings.autostart"
            icon="power"
            title={t('settings.autostart')}
            detail={t('personalization.trayHint')}
            checked={settings.launchAtLogin}
            onChange={toggle('settings.launchAtLoginChanged')}
          />
          <ToggleRow
            testId="settings.connectOnLaunch"
            title={<Hidden title={t('settings.connectOnLaunch')} detail={t('settings.connectOnLaunch.detail')} />}
            checked={settings.connectOnLaunch}
            onChange={toggle('settings.connectOnLaunchChanged')}
          />
        </SceneSection>
      </div>
    </ScreenFrame>
  );
}
