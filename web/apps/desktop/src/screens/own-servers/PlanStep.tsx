import { AdvisoryNotice, Button, SelectField, TextField, ToggleRow } from '../../design';
import { useI18n, useTranslate } from '../../i18n';
import { useDispatch } from '../../store/hooks';
import { peekPendingCredential } from '../../store/pending-credential';
import {
  COVER_LEGENDS,
  DEFAULT_PROTOCOL,
  PROTOCOLS,
  TLS_FINGERPRINTS,
  accessReady,
  deploymentPlan,
  familyDefaults,
  isAmnezia,
  isCoverCapable,
  isReality,
  legendKey,
  protocolTitle,
  tuningErrors,
} from '../../store/records/own-server';
import { type OwnServersSlice } from '../../store/slices/own-servers';
import { failureText, textOr } from './texts';

/** The plan: protocol, cover and tuning; it starts the deployment, or asks to confirm a reinstall. */
export function PlanStep({ slice, onClose }: { readonly slice: OwnServersSlice; readonly onClose: () => void }) {
  const t = useTranslate();
  const i18n = useI18n();
  const dispatch = useDispatch();
  const wizard = slice.wizard;
  const reinstalling = wizard.redeployServerId !== null;
  const protocolId = wizard.protocolId;
  const errors = tuningErrors(protocolId, wizard.tuning);
  const defaults = familyDefaults(protocolId);
  const tuning = wizard.tuning;
  const setTuning = (patch: Partial<typeof tuning>) => dispatch({ type: 'ownServers.tuningChanged', tuning: patch });
  const advancedInvalid = errors.includes('listenPort') || errors.includes('mtu');
  const primaryDisabled = wizard.busy || errors.length > 0 || (!reinstalling && !accessReady(wizard));

  const deploy = () => {
    const plan = deploymentPlan(wizard);
    if (!plan) return;
    // The credential the access step kept is taken by the deployment; without one, access is asked again.
    if (!peekPendingCredential()) {
      dispatch({ type: 'ownServers.wizardStepChanged', step: 'access' });
      return;
    }
    dispatch({ type: 'ownServers.deployRequested', target: plan });
  };

  const detailProtocol =
    slice.detail?.server.id === wizard.redeployServerId
      ? protocolTitle(slice.detail?.protocol ?? slice.detail?.server.protocol ?? null)
      : null;
  const dns = wizard.coverDns;
  return (
    <div className="ov-wizard__body">
      {reinstalling && (
        <AdvisoryNotice tone="warning" title={t('serverDeploy.erase.reinstallConfirmTitle')}>
          {detailProtocol && <span>{t('serverDeploy.planFlow.currentProtocol', { p1: detailProtocol })} </span>}
          {t('serverDeploy.erase.reinstallConfirmDetail')}
        </AdvisoryNotice>
      )}
      <fieldset className="ov-choice" data-testid="ownServers.plan.protocol">
        <legend>{t('serverDeploy.plan.protocol')}</legend>
        {[
          {
            id: '',
            title: t('settings.protocol.automatic'),
            detail: t('serverDeploy.planFlow.automaticDetail', { p1: protocolTitle(DEFAULT_PROTOCOL) ?? '' }),
          },
          ...PROTOCOLS.map((p) => ({ id: p.id, title: p.title, detail: '' })),
        ].map((option, index) => (
          <label key={option.id || 'automatic'} className="ov-choice__option" data-selected={protocolId === option.id ? 'true' : undefined}>
            <input
              type="radio"
              name="ownServers.protocol"
              data-testid={`ownServers.plan.protocol.${option.id || 'automatic'}`}
              data-autofocus={index === 0 ? 'true' : undefined}
              checked={protocolId === option.id}
              onChange={() => dispatch({ type: 'ownServers.protocolChanged', protocolId: option.id })}
            />
            <span className="ov-choice__title">{option.title}</span>
            {option.detail && <span className="ov-choice__detail">{option.detail}</span>}
          </label>
        ))}
      </fieldset>
      {protocolId === 'vless_reality' && (
        <SelectField
          testId="ownServers.plan.transport"
          label={t('serverDeploy.plan.transport')}
          value={wizard.transportId || 'tcp'}
          options={[
            { value: 'tcp', label: t('serverDeploy.plan.transportTcp') },
            { value: 'xhttp', label: t('serverDeploy.plan.transportXhttp') },
          ]}
          onChange={(transportId) => dispatch({ type: 'ownServers.transportChanged', transportId })}
        />
      )}
      {isAmnezia(protocolId) && (
        <div className="ov-plan__section">
          <SelectField
            testId="ownServers.plan.masking"
            label={t('serverDeploy.plan.masking')}
            value={tuning.masking}
            options={[
              { value: 'automatic', label: t('serverDeploy.plan.tuning.automatic') },
              { value: 'manual', label: t('serverDeploy.plan.tuning.manual') },
            ]}
            onChange={(masking) => setTuning({ masking })}
          />
          {tuning.masking === 'manual' && (
            <div className="ov-plan__grid">
              <TextField
                testId="ownServers.plan.decoyCount"
                label={t('serverDeploy.plan.junk')}
                value={tuning.decoyCount}
                onChange={(decoyCount) => setTuning({ decoyCount })}
              />
              <TextField
                testId="ownServers.plan.decoyMin"
                label={t('serverDeploy.plan.sizeFrom')}
                value={tuning.decoyMinBytes}
                onChange={(decoyMinBytes) => setTuning({ decoyMinBytes })}
              />
              <TextField
                testId="ownServers.plan.decoyMax"
                label={t('serverDeploy.plan.sizeTo')}
                value={tuning.decoyMaxBytes}
                onChange={(decoyMaxBytes) => setTuning({ decoyMaxBytes })}
              />
              <p className="ov-wizard__note" data-invalid={errors.includes('decoys') ? 'true' : undefined}>
                {errors.includes('decoys')
                  ? t('serverDeploy.planFlow.decoysInvalid')
                  : t('serverDeploy.plan.burst', { p1: tuning.decoyCount, p2: tuning.decoyMaxBytes })}
              </p>
              <ToggleRow
                testId="ownServers.plan.signature"
                title={t('serverDeploy.plan.signature')}
                checked={tuning.maskingSignature}
                onChange={(maskingSignature) => setTuning({ maskingSignature })}
              />
            </div>
          )}
        </div>
      )}
      {isCoverCapable(protocolId) && (
        <div className="ov-plan__section">
          <SelectField
            testId="ownServers.plan.cover"
            label={t('serverDeploy.plan.cover')}
            value={wizard.coverKind as 'automatic' | 'borrowed' | 'own'}
            options={[
              { value: 'automatic', label: t('serverDeploy.plan.coverAutomatic') },
              { value: 'borrowed', label: t('serverDeploy.plan.coverOwn') },
              { value: 'own', label: t('serverDeploy.plan.coverOwnDomain') },
            ]}
            onChange={(coverKind) => dispatch({ type: 'ownServers.coverKindChanged', coverKind })}
          />
          {wizard.coverKind === 'borrowed' && (
            <TextField
              testId="ownServers.plan.coverSite"
              label={t('serverDeploy.plan.coverSite')}
              hint={t('serverDeploy.plan.coverOwnWarning')}
              value={wizard.coverSite}
              onChange={(coverSite) => dispatch({ type: 'ownServers.coverSiteChanged', coverSite })}
            />
          )}
          {wizard.coverKind === 'own' && (
            <>
              <TextField
                testId="ownServers.plan.coverDomain"
                label={t('serverDeploy.plan.coverDomain')}
                hint={t('serverDeploy.plan.ownDomainHint')}
                value={wizard.coverDomain}
                onChange={(coverDomain) => dispatch({ type: 'ownServers.coverDomainChanged', coverDomain })}
              />
              {wizard.coverDomain.trim() !== '' && (
                <>
                  <SelectField
                    testId="ownServers.plan.legend"
                    label={t('serverDeploy.plan.legend')}
                    value={wizard.coverLegend}
                    options={[
                      { value: '', label: t('serverDeploy.plan.legendAutomatic') },
                      ...COVER_LEGENDS.map((legend) => ({ value: legend as string, label: textOr(i18n, legendKey(legend), legend) })),
                    ]}
                    onChange={(coverLegend) => dispatch({ type: 'ownServers.coverLegendChanged', coverLegend })}
                  />
                  {slice.coverDnsSupported && (
                    <Button
                      testId="ownServers.plan.checkDns"
                      tier="secondary"
                      disabled={dns?.running === true}
                      onClick={() => dispatch({ type: 'ownServers.coverDnsRequested' })}
                    >
                      {t('serverDeploy.plan.checkDns')}
                    </Button>
                  )}
                  {dns && !dns.running && (dns.failure || dns.verdict) && (
                    <AdvisoryNotice tone={dns.verdict === 'ok' && !dns.failure ? 'info' : 'warning'}>
                      <span data-testid="ownServers.plan.dnsVerdict">
                        {dns.failure
                          ? dns.failure.safeCode === 'E_UNAVAILABLE'
                            ? t('serverDeploy.plan.checkDns.unreachable')
                            : failureText(dns.failure, i18n)
                          : textOr(i18n, `serverDeploy.plan.checkDns.${dns.verdict}`, dns.verdict)}
                      </span>
                      {dns.extra.length > 0 && <span> {dns.extra.join(' · ')}</span>}
                    </AdvisoryNotice>
                  )}
                </>
              )}
            </>
          )}
        </div>
      )}
      {isReality(protocolId) && (
        <SelectField
          testId="ownServers.plan.fingerprint"
          label={t('serverDeploy.plan.fingerprint')}
          value={wizard.fingerprint}
          options={[
            { value: '', label: t('settings.protocol.automatic') },
            ...TLS_FINGERPRINTS.map((fp) => ({
              value: fp as string,
              label: fp === 'randomized' ? t('serverDeploy.plan.fingerprintRandomized') : fp,
            })),
          ]}
          onChange={(fingerprint) => dispatch({ type: 'ownServers.fingerprintChanged', fingerprint })}
        />
      )}
      {protocolId === 'hysteria2' && (
        <div className="ov-plan__section">
          <ToggleRow
            testId="ownServers.plan.portHopping"
            title={t('serverDeploy.plan.portHopping')}
            checked={tuning.portHopping}
            onChange={(portHopping) => setTuning({ portHopping })}
          />
          <TextField
            testId="ownServers.plan.channel"
            label={`${t('serverDeploy.plan.channel')} (${t('serverDeploy.plan.channelUnit')})`}
            hint={t('serverDeploy.planFlow.channelUnlimited')}
            error={errors.includes('channelMbps') ? t('serverDeploy.planFlow.channelInvalid') : undefined}
            value={tuning.channelMbps}
            onChange={(channelMbps) => setTuning({ channelMbps })}
          />
        </div>
      )}
      <details className="ov-disclosure" open={advancedInvalid || undefined}>
        <summary data-testid="ownServers.plan.advanced">
          {t('serverDeploy.plan.advanced')}
          <span className="ov-disclosure__value">
            {t('serverDeploy.planFlow.advancedSummary', {
              p1: tuning.listenPort.trim() || defaults.listenPort,
              p2: tuning.mtu.trim() || defaults.mtu,
            })}
          </span>
        </summary>
        <div className="ov-plan__grid">
          <TextField
            testId="ownServers.plan.listenPort"
            label={t('serverDeploy.plan.port')}
            hint={t('serverDeploy.planFlow.defaultValue', { p1: defaults.listenPort })}
            error={errors.includes('listenPort') ? t('serverDeploy.planFlow.portInvalid') : undefined}
            value={tuning.listenPort}
            onChange={(listenPort) => setTuning({ listenPort })}
          />
          <TextField
            testId="ownServers.plan.mtu"
            label={t('serverDeploy.plan.mtu')}
            hint={t('serverDeploy.planFlow.defaultValue', { p1: defaults.mtu })}
            error={errors.includes('mtu') ? t('serverDeploy.planFlow.mtuInvalid') : undefined}
            value={tuning.mtu}
            onChange={(mtu) => setTuning({ mtu })}
          />
        </div>
      </details>
      <div className="ov-wizard__actions">
        {reinstalling ? (
          <Button testId="ownServers.plan.cancel" tier="secondary" onClick={onClose}>
            {t('common.cancel')}
          </Button>
        ) : (
          <Button
            testId="ownServers.plan.back"
            tier="secondary"
            onClick={() => dispatch({ type: 'ownServers.wizardStepChanged', step: 'access' })}
          >
            {t('auth.back')}
          </Button>
        )}
        <Button
          testId="ownServers.plan.deploy"
          emphasis={reinstalling ? 'danger' : 'accent'}
          disabled={primaryDisabled}
          onClick={() => (reinstalling ? dispatch({ type: 'ownServers.reinstallRequested' }) : deploy())}
        >
          {t(reinstalling ? 'serverDeploy.erase.reinstallConfirmAction' : 'serverDeploy.plan.deploy')}
        </Button>
      </div>
    </div>
  );
}
