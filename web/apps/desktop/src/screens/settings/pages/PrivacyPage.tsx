import { useEffect, useState } from 'react';
import { AdvisoryNotice, Button, CopyButton, TextField, ToggleRow } from '../../../design';
import { useI18n, useTranslate } from '../../../i18n';
import { errorText } from '../../../store/app-error';
import { useDispatch, useSelector } from '../../../store/hooks';
import type { AppState } from '../../../store/state';
import { ChainPicture } from '../../scene/RoutePictures';
import { SceneChoice, SceneChoices, SceneSection } from '../../scene/scene';
import { ScreenFrame } from '../../shell/ScreenFrame';
import './pages.css';
import { MODE_HELP, MODE_NAMES, parsePort, privacyModel } from './privacy-model';

const selectRecord = (state: AppState) => state.settings.connectionMode;
const selectLocalNetwork = (state: AppState) => state.settings.allowLocalNetwork;

const SECOND_HOP: Readonly<Record<string, { label: string; icon: string }>> = {
  tun: { label: 'connectionMode.tunnel', icon: 'shield.lefthalf.filled' },
  system_proxy: { label: 'connectionMode.systemHop', icon: 'arrow.triangle.swap' },
  local_proxy: { label: 'connectionMode.localHop', icon: 'server.rack' },
};

const KILL_SWITCH = [
  { mode: 'off', label: 'common.off', help: 'connectionMode.blockOffHelp' },
  { mode: 'auto', label: 'settings.killSwitch.auto', help: 'connectionMode.blockAutoHelp' },
  { mode: 'always_on', label: 'connectionMode.always', help: 'settings.killSwitch.help.strict' },
] as const;

function PortEditor({ mode, port, disabled }: { readonly mode: string; readonly port: number | null; readonly disabled: boolean }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const [open, setOpen] = useState(false);
  const [text, setText] = useState(port === null ? '' : String(port));
  // The field follows the engine's port whenever that changes.
  useEffect(() => setText(port === null ? '' : String(port)), [port]);
  const parsed = parsePort(text);
  const save = () => {
    if (parsed !== null && parsed !== port && !disabled)
      dispatch({ type: 'settings.connectionModeSetRequested', mode, listenPort: parsed });
  };
  return (
    <div className="ov-settings-page__disclosure">
      <button
        type="button"
        className="ov-settings-page__link"
        aria-expanded={open}
        data-testid="connectionMode.editPort"
        onClick={() => setOpen(!open)}
      >
        {t('connectionMode.editPort')}
      </button>
      {open && (
        <div className="ov-settings-page__port">
          <TextField
            testId="connectionMode.port"
            label={t('connectionMode.port')}
            maxLength={5}
            value={text}
            onChange={setText}
            onSubmit={save}
            error={text !== '' && parsed === null ? t('connectionMode.invalidPort') : undefined}
          />
          <Button
            testId="connectionMode.savePort"
            tier="secondary"
            disabled={parsed === null || parsed === port || disabled}
            onClick={save}
          >
            {t('connectionMode.savePort')}
          </Button>
        </div>
      )}
    </div>
  );
}

export function PrivacyPage({ onBack }: { readonly onBack: () => void }) {
  const t = useTranslate();
  const i18n = useI18n();
  const dispatch = useDispatch();
  const record = useSelector(selectRecord);
  const model = useSelector(privacyModel);
  const localNetwork = useSelector(selectLocalNetwork);
  useEffect(() => {
    dispatch({ type: 'settings.connectionModeRefreshRequested' });
  }, [dispatch]);
  const mode = model.mode;
  const hop = mode ? (SECOND_HOP[mode] ?? SECOND_HOP.tun!) : null;
  const killHelp = model.strictKillSwitchDisabled
    ? 'connectionMode.proxyScope'
    : (KILL_SWITCH.find((option) => option.mode === model.killSwitchMode)?.help ?? 'settings.killSwitch.hintWindows');
  return (
    <ScreenFrame testId="settings.privacy" title={t('connectionMode.title')} onBack={onBack}>
      <div className="ov-settings-page">
        <SceneSection
          icon="arrow.triangle.branch"
          title={mode ? t(MODE_NAMES[mode] ?? 'settings.connection.state') : t('settings.connection.state')}
          testId="connectionMode"
        >
          {!mode && !record.error && (
            <p className="ov-settings-page__hint" role="status">
              {t(record.unavailable ? 'connectionMode.unavailable' : 'connectionMode.loading')}
            </p>
          )}
          {mode && hop && (
            <>
              <figure className="ov-settings-page__figure">
                <ChainPicture
                  tunnel={mode === 'tun'}
                  steps={[
                    mode === 'tun'
                      ? { icon: 'desktopcomputer', label: t('connectionMode.computer') }
                      : { icon: 'app.badge', label: t('settings.splitTunnel.kind.app') },
                    { icon: hop.icon, label: t(hop.label) },
                    { icon: 'globe', label: t('connectionMode.internet') },
                  ]}
                />
                <figcaption className="ov-settings-page__hint">{t('connectionMode.trafficPath')}</figcaption>
              </figure>
              <SceneChoices label={t('settings.connection.state')} testId="connectionMode.options">
                {model.supported.map((option) => (
                  <SceneChoice
                    key={option}
                    testId={`connectionMode.${option}`}
                    title={t(MODE_NAMES[option] ?? option)}
                    detail={t(MODE_HELP[option] ?? 'connectionMode.tunHelp')}
                    selected={option === mode}
                    disabled={model.optionsDisabled}
                    onSelect={() => dispatch({ type: 'settings.connectionModeSetRequested', mode: option })}
                  />
                ))}
              </SceneChoices>
              {model.stopFirst && <p className="ov-settings-page__hint">{t('connectionMode.stopFirst')}</p>}
              {model.proxy && (
                <div className="ov-settings-page__endpoint" data-testid="connectionMode.endpoint">
                  <div className="ov-settings-page__label">{t('connectionMode.endpoint')}</div>
                  <div className="ov-settings-page__endpoint-row">
                    <output className="ov-text-mono">{model.address ?? '—'}</output>
                    <CopyButton
                      testId="connectionMode.copy"
                      label={t('connectionMode.copy')}
                      text={model.address ?? ''}
                      disabled={!model.address}
                      write={() => dispatch({ type: 'settings.connectionModeEndpointCopied' })}
                    />
                  </div>
                  <p className="ov-settings-page__hint">{t('connectionMode.endpointHelp')}</p>
                  <PortEditor mode={mode} port={model.port} disabled={model.optionsDisabled} />
                </div>
              )}
            </>
          )}
          {record.saving && <p role="status">{t('connectionMode.saving')}</p>}
          {record.error && (
            <AdvisoryNotice
              tone="warning"
              action={
                record.unavailable
                  ? undefined
                  : {
                      testId: 'connectionMode.retry',
                      title: t('common.retry'),
                      perform: () => dispatch({ type: 'settings.connectionModeRefreshRequested' }),
                    }
              }
            >
              {errorText(record.error, i18n.locale, i18n)}
            </AdvisoryNotice>
          )}
        </SceneSection>
        <SceneSection icon="lock.shield.fill" title={t('settings.killSwitch')} testId="settings.killSwitch">
          <SceneChoices label={t('settings.killSwitch')} testId="killSwitch.options">
            {KILL_SWITCH.map((option) => (
              <SceneChoice
                key={option.mode}
                testId={`killSwitch.${option.mode}`}
                title={t(option.label)}
                selected={model.killSwitchMode === option.mode}
                disabled={model.killSwitchDisabled || (option.mode !== 'off' && model.strictKillSwitchDisabled)}
                onSelect={() => dispatch({ type: 'connection.killSwitchModeRequested', mode: option.mode })}
              />
            ))}
          </SceneChoices>
          <p className="ov-settings-page__hint">{t(killHelp)}</p>
          {model.splitConflict && <AdvisoryNotice tone="warning">{t('settings.killSwitch.splitTunnelConflict')}</AdvisoryNotice>}
          <ToggleRow
            testId="settings.localNetwork"
            icon="wifi"
            title={t('settings.localNetwork')}
            detail={t('settings.localNetwork.hintWindows')}
            checked={localNetwork}
            disabled={model.proxy}
            onChange={(enabled) => dispatch({ type: 'settings.localNetworkChanged', enabled })}
          />
        </SceneSection>
        <p className="ov-settings-page__note" title={t('settings.privacy.scopeNote')}>
          {t('connectionMode.deviceScope')}
        </p>
      </div>
    </ScreenFrame>
  );
}
