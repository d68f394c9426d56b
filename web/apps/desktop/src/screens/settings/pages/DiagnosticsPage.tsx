import { useState } from 'react';
import { AdvisoryNotice, CopyButton, Segmented } from '../../../design';
import { useI18n, useTranslate } from '../../../i18n';
import { useDispatch, useSelector } from '../../../store/hooks';
import type { AppState } from '../../../store/state';
import { connectModel } from '../../home/connect-model';
import { protocolName } from '../../../store/records/protocol-names';
import { byteAmount } from '../../../i18n/units';
import { HealthPicture } from '../../scene/RoutePictures';
import { SceneAction, SceneFold, SceneSection } from '../../scene/scene';
import { ScreenFrame } from '../../shell/ScreenFrame';
import './pages.css';
import { diagnosticsText, reportInput, shownChecks, type CheckStatus } from './diagnostics-report';

const selectDiagnostics = (state: AppState) => state.settings.diagnostics;
const selectStatusTitle = (state: AppState) => connectModel(state).statusTitle;

const CHECK_NAMES: Readonly<Record<string, { name: string; detail: string }>> = {
  service: { name: 'diagnostics.check.service', detail: 'diagnostics.check.serviceDetail' },
  controlPlane: { name: 'diagnostics.check.controlPlane', detail: 'diagnostics.check.controlPlaneDetail' },
};
const STATUS_TEXTS: Readonly<Record<CheckStatus, string>> = {
  idle: 'diagnosticReport.notChecked',
  running: 'diagnostics.checkStatus.running',
  pass: 'diagnostics.checkStatus.pass',
  fail: 'diagnostics.checkStatus.fail',
  unavailable: 'diagnostics.checkStatus.unavailable',
};

function SummaryRow({ label, value }: { readonly label: string; readonly value: string }) {
  return (
    <div className="ov-settings-page__fact">
      <dt>{label}</dt>
      <dd>{value}</dd>
    </div>
  );
}

export function DiagnosticsPage({ onBack }: { readonly onBack: () => void }) {
  const t = useTranslate();
  const i18n = useI18n();
  const dispatch = useDispatch();
  const input = useSelector(reportInput);
  const diagnostics = useSelector(selectDiagnostics);
  const statusTitle = useSelector(selectStatusTitle);
  const [view, setView] = useState<'summary' | 'text'>('summary');
  const [openCheck, setOpenCheck] = useState<string | null>(null);
  const text = diagnosticsText(input);
  const none = t('diagnostics.notAvailable');
  const checks = shownChecks(diagnostics.checks, diagnostics.running);
  const passed = diagnostics.checks.filter((check) => check.status === 'pass').length;
  const connection = `${input.phase === 'connected' ? t('diagnosticReport.protected') : t(statusTitle)}${input.protocolId ? ` · ${protocolName(input.protocolId, t)}` : ''}`;
  const checksLine = diagnostics.running
    ? t('diagnostics.running')
    : diagnostics.checks.length > 0
      ? t('diagnosticReport.passedCount', { p1: passed, p2: diagnostics.checks.length })
      : diagnostics.completedAtUnixMs === null
        ? t('diagnosticReport.beforeCheck')
        : none;
  const statusOf = (id: string) =>
    diagnostics.running ? 'running' : (diagnostics.checks.find((check) => check.id === id)?.status ?? 'idle');
  const failed = !diagnostics.running && diagnostics.checks.some((check) => check.status === 'fail');
  return (
    <ScreenFrame testId="settings.diagnostics" title={t('diagnostics.title')} onBack={onBack}>
      <div className="ov-settings-page">
        <SceneSection
          icon="stethoscope"
          title={t('diagnosticReport.title')}
          aside={`${t('app.name')} v${input.appVersion ?? '—'}`}
          testId="diagnostics.report"
        >
          <Segmented
            testId="diagnosticReport.view"
            label={t('diagnosticReport.title')}
            value={view}
            onChange={setView}
            options={[
              { value: 'summary', label: t('diagnosticReport.summary') },
              { value: 'text', label: t('diagnosticReport.text') },
            ]}
          />
          {view === 'summary' ? (
            <dl className="ov-settings-page__facts">
              <SummaryRow label={t('diagnosticReport.connection')} value={connection} />
              <SummaryRow label={t('diagnosticReport.versions')} value={`${input.appVersion ?? none} / ${input.serviceVersion ?? none}`} />
              <SummaryRow
                label={t('diagnosticReport.traffic')}
                value={
                  input.traffic
                    ? `${byteAmount(input.traffic.rxBytes, i18n.locale)} / ${byteAmount(input.traffic.txBytes, i18n.locale)}`
                    : none
                }
              />
              <SummaryRow label={t('diagnostics.checks')} value={checksLine} />
            </dl>
          ) : (
            <pre className="ov-settings-page__report ov-text-mono" data-testid="diagnosticReport.plain">
              {text}
            </pre>
          )}
          <div className="ov-settings-page__actions">
            <CopyButton
              testId="diagnostics.copyReport"
              label={t('diagnostics.copyReport')}
              text={text}
              write={() => dispatch({ type: 'settings.diagnosticsReportCopied', text })}
            />
          </div>
          <p className="ov-settings-page__hint" title={t('diagnostics.privacyNote')}>
            {t('diagnosticReport.recipient')}
          </p>
        </SceneSection>
        <SceneSection icon="waveform.path.ecg" title={t('diagnosticReport.connectivity')} testId="diagnostics.checks">
          <HealthPicture
            steps={[
              { icon: 'desktopcomputer', label: t('connectionMode.computer') },
              { icon: 'server.rack', label: t('logs.tab.service') },
              { icon: 'globe', label: t('home.servers') },
            ]}
            states={[statusOf('service'), statusOf('controlPlane')]}
          />
          {checks.map((check) => {
            const names = CHECK_NAMES[check.id];
            return (
              <SceneFold
                key={check.id}
                testId={`diagnostics.check.${check.id}`}
                open={openCheck === check.id}
                onToggle={() => setOpenCheck(openCheck === check.id ? null : check.id)}
                icon={check.status === 'pass' ? 'checkmark.circle' : check.status === 'fail' ? 'xmark.circle' : 'clock'}
                tone={check.status === 'pass' ? 'accent' : check.status === 'fail' ? 'danger' : 'neutral'}
                title={names ? t(names.name) : check.id}
                detail={t(STATUS_TEXTS[check.status] ?? 'diagnosticReport.notChecked')}
              >
                {names && <p className="ov-settings-page__hint">{t(names.detail)}</p>}
                {check.safeCode && <code className="ov-text-mono">{check.safeCode}</code>}
              </SceneFold>
            );
          })}
          <SceneAction
            testId="diagnosticReport.run"
            icon="stethoscope"
            disabled={diagnostics.running}
            onClick={() => dispatch({ type: 'settings.diagnosticsRunRequested' })}
          >
            {t(
              diagnostics.running
                ? 'diagnostics.running'
                : diagnostics.completedAtUnixMs !== null
                  ? 'diagnosticReport.rerun'
                  : 'diagnosticReport.run',
            )}
          </SceneAction>
          {diagnostics.completedAtUnixMs !== null && (
            <p className="ov-settings-page__hint">
              {t('diagnostics.lastRun', {
                p1: new Intl.DateTimeFormat(i18n.locale, { timeStyle: 'medium' }).format(diagnostics.completedAtUnixMs),
              })}
            </p>
          )}
          {failed && <AdvisoryNotice tone="warning">{t('diagnostics.failHint')}</AdvisoryNotice>}
        </SceneSection>
      </div>
    </ScreenFrame>
  );
}
