import { AdvisoryNotice, Button, Icon, InlineError, Segmented, TextField, useViewEscape } from '../../design';
import { useTranslate } from '../../i18n';
import { useDispatch } from '../../store/hooks';
import { acceptableDraft, canSaveEditor, type PickNotice, type SplitTunnelSlice } from '../../store/slices/split-tunnel';
import { ScreenFrame } from '../shell/ScreenFrame';
import { useProgramIcons } from './program-icons';
import { isDomainKind, issueKey } from './split-texts';
import { RuleLine, RuleSummary, useFailureText } from './view-kit';

/** Why the file chosen in the Open dialog added no rule, beside the button that opened it. */
export function PickNoticeLine({ notice }: { readonly notice: PickNotice | undefined }) {
  const t = useTranslate();
  if (!notice) return null;
  return (
    <InlineError testId="splitTunnel.pickNotice">
      {t(notice === 'notProgram' ? 'splitTunnel.editor.notProgramWindows' : 'splitTunnel.editor.pickFileFailedWindows')}
    </InlineError>
  );
}

/** Editing an own set: its name, adding rules by address or program, and its rules. */
export type AddWay = 'address' | 'program';

export function SetEditor({
  slice,
  way,
  onWayChange,
}: {
  readonly slice: SplitTunnelSlice;
  readonly way: AddWay;
  readonly onWayChange: (way: AddWay) => void;
}) {
  const t = useTranslate();
  const failureText = useFailureText();
  const dispatch = useDispatch();
  const editor = slice.editor!;
  const appNames = editor.matchers.filter((m) => m.kind === 'app').map((m) => m.value);
  const iconOf = useProgramIcons(appNames, true);
  const close = () => dispatch({ type: 'splitTunnel.editorClosed' });
  useViewEscape(close);
  const v = editor.validation;
  const canAdd = acceptableDraft(v) && (slice.appMatchingSupported || v.kind !== 'app');
  const add = () => {
    if (canAdd) dispatch({ type: 'splitTunnel.ruleAdded' });
  };
  let hint: string;
  if (editor.draft.trim() === '') hint = t('settings.splitTunnel.editor.example.domainSuffix');
  else if (v.valid) hint = t('settings.splitTunnel.editor.canonical', { p1: v.display ?? v.canonicalValue ?? '' });
  else if (!v.errorCode) hint = t('settings.splitTunnel.editor.example.domainSuffix');
  else hint = t(issueKey(v.errorCode));
  const domainKind = isDomainKind(v.kind);
  const exactness = domainKind
    ? (v.kind as 'domain_exact' | 'domain_suffix')
    : editor.draftKind === 'domain_exact'
      ? 'domain_exact'
      : 'domain_suffix';
  return (
    <>
      <ScreenFrame
        testId="splitTunnel.editor"
        title={t(editor.configId === null ? 'settings.splitTunnel.local.create' : 'settings.splitTunnel.editor.title')}
        onBack={close}
      >
        <section className="ov-split-card">
          <TextField
            testId="splitTunnel.editor.name"
            label={t('settings.splitTunnel.editor.nameSection')}
            placeholder={t('settings.splitTunnel.local.name.placeholder')}
            value={editor.name}
            onChange={(name) => dispatch({ type: 'splitTunnel.nameChanged', name })}
          />
          <RuleSummary rules={editor.matchers} />
        </section>
        <section className="ov-split-card" aria-labelledby="splitTunnel.editor.addRule">
          <h3 id="splitTunnel.editor.addRule">{t('settings.splitTunnel.editor.addRule')}</h3>
          <Segmented
            testId="splitTunnel.editor.way"
            label={t('settings.splitTunnel.editor.addRule')}
            value={way}
            onChange={onWayChange}
            options={[
              { value: 'address', label: t('rules.address'), icon: 'globe' },
              { value: 'program', label: t('settings.splitTunnel.kind.app'), icon: 'app.badge' },
            ]}
          />
          {way === 'program' && <p className="ov-split-note">{t('splitTunnel.editor.programKindWindows')}</p>}
          {way === 'address' ? (
            <>
              <div className="ov-split-draft">
                <TextField
                  testId="splitTunnel.editor.draft"
                  label={t('rules.addressField')}
                  placeholder={t('settings.splitTunnel.editor.valuePlaceholder')}
                  value={editor.draft}
                  hint={<span data-testid="splitTunnel.editor.hint">{hint}</span>}
                  onChange={(value) => dispatch({ type: 'splitTunnel.draftChanged', value })}
                  onSubmit={add}
                />
                <Button testId="splitTunnel.editor.add" icon="plus" disabled={!canAdd} onClick={add}>
                  {t('splitTunnel.editor.addWindows')}
                </Button>
              </div>
              <Segmented
                testId="splitTunnel.editor.exactness"
                label={t('settings.splitTunnel.kind.domainSuffix')}
                disabled={!domainKind}
                value={exactness}
                onChange={(kind) => dispatch({ type: 'splitTunnel.ruleKindChanged', kind })}
                options={[
                  { value: 'domain_exact', label: t('settings.splitTunnel.kind.domainExact') },
                  { value: 'domain_suffix', label: t('settings.splitTunnel.kind.domainSuffix') },
                ]}
              />
            </>
          ) : (
            <div className="ov-split-ways">
              {!slice.appMatchingSupported && <AdvisoryNotice tone="warning">{t('splitTunnel.apps.unsupported')}</AdvisoryNotice>}
              <button
                type="button"
                className="ov-split-way"
                data-testid="splitTunnel.editor.fromRunning"
                disabled={!slice.appMatchingSupported}
                onClick={() => dispatch({ type: 'splitTunnel.appPickerRequested' })}
              >
                <Icon name="list.bullet" />
                <span>
                  <span className="ov-split-way__title">{t('splitTunnel.editor.fromRunningWindows')}</span>
                  <span className="ov-split-way__detail">{t('splitTunnel.editor.fromRunningDetailWindows')}</span>
                </span>
              </button>
              <button
                type="button"
                className="ov-split-way"
                data-testid="splitTunnel.editor.fromFile"
                disabled={!slice.appMatchingSupported}
                onClick={() => dispatch({ type: 'splitTunnel.programFileRequested' })}
              >
                <Icon name="folder" />
                <span>
                  <span className="ov-split-way__title">{t('splitTunnel.editor.fromFileWindows')}</span>
                  <span className="ov-split-way__detail">{t('splitTunnel.editor.fromFileDetailWindows')}</span>
                </span>
              </button>
              <PickNoticeLine notice={editor.pickNotice} />
            </div>
          )}
        </section>
        <section className="ov-split-card" aria-labelledby="splitTunnel.editor.rules">
          <h3 id="splitTunnel.editor.rules">
            {t('settings.splitTunnel.editor.rulesSection')} · {editor.matchers.length}
          </h3>
          {editor.matchers.length === 0 ? (
            <p className="ov-split-empty">{t('rules.empty')}</p>
          ) : (
            <ul className="ov-split-rules" data-testid="splitTunnel.editor.ruleList">
              {editor.matchers.map((rule, index) => (
                <RuleLine
                  key={`${rule.kind}:${rule.value}:${index}`}
                  rule={rule}
                  icon={rule.kind === 'app' ? iconOf(rule.value) : null}
                  trailing={
                    <button
                      type="button"
                      className="ov-split-icon-button"
                      aria-label={`${t('settings.splitTunnel.editor.removeRule')}: ${rule.display || rule.value}`}
                      onClick={() => dispatch({ type: 'splitTunnel.ruleRemoved', kind: rule.kind, value: rule.value })}
                    >
                      <Icon name="xmark" />
                    </button>
                  }
                />
              ))}
            </ul>
          )}
          {editor.matchers.some((m) => m.kind === 'android_package') && (
            <AdvisoryNotice tone="info">{t('settings.splitTunnel.cloud.setAndroidRules')}</AdvisoryNotice>
          )}
        </section>
        {editor.error && <InlineError testId="splitTunnel.editor.error">{failureText(editor.error)}</InlineError>}
        <div className="ov-split-actions ov-split-actions--end">
          <Button testId="splitTunnel.editor.cancel" tier="secondary" onClick={close}>
            {t('common.cancel')}
          </Button>
          <Button
            testId="splitTunnel.editor.save"
            disabled={!canSaveEditor(slice)}
            onClick={() => dispatch({ type: 'splitTunnel.saveRequested' })}
          >
            {t('common.save')}
          </Button>
        </div>
      </ScreenFrame>
    </>
  );
}
