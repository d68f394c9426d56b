import type { ClipboardEvent } from 'react';
import { AdvisoryNotice, Button, Skeleton, useViewEscape } from '../../design';
import { useTranslate } from '../../i18n';
import { useDispatch } from '../../store/hooks';
import type { ImportDraft } from '../../store/slices/split-tunnel';
import { ScreenFrame } from '../shell/ScreenFrame';
import { refusalKey } from './split-texts';
import { RuleLine, RuleSummary, useFailureText } from './view-kit';

/** Importing a shared set: paste or open it, read the engine's preview, then confirm to store it. */
export function ImportView({ draft }: { readonly draft: ImportDraft }) {
  const t = useTranslate();
  const failureText = useFailureText();
  const dispatch = useDispatch();
  const close = () => dispatch({ type: 'splitTunnel.importClosed' });
  useViewEscape(close);
  const busy = draft.checking || draft.storing;
  const check = () => {
    if (!busy && draft.text.trim() !== '') dispatch({ type: 'splitTunnel.importOpened', text: draft.text });
  };
  const onPaste = (event: ClipboardEvent<HTMLTextAreaElement>) => {
    const field = event.currentTarget;
    const whole = field.value === '' || (field.selectionStart === 0 && field.selectionEnd === field.value.length);
    const pasted = event.clipboardData.getData('text').trim();
    // A link pasted over everything is the whole input: it is checked at once rather than typed in.
    if (!whole || pasted === '' || busy) return;
    event.preventDefault();
    dispatch({ type: 'splitTunnel.importOpened', text: pasted });
  };
  const preview = draft.preview;
  const left = preview ? preview.matcherCount - preview.matchers.length : 0;
  return (
    <>
      <ScreenFrame testId="splitTunnel.importView" title={t('settings.splitTunnel.import.title')} onBack={close}>
        <header className="ov-split-card">
          {preview ? (
            <>
              <h2 className="ov-split-card__title ov-text-headline" data-testid="splitTunnel.import.name">
                {preview.name}
              </h2>
              <RuleSummary rules={preview.matchers} count={preview.matcherCount} />
              {preview.description !== '' && <p>{preview.description}</p>}
            </>
          ) : (
            <p>{t('settings.splitTunnel.import.explainer')}</p>
          )}
        </header>
        <section className="ov-split-card" aria-labelledby="splitTunnel.import.pasteTitle">
          <h3 id="splitTunnel.import.pasteTitle">{t('settings.splitTunnel.import.pasteTitle')}</h3>
          <textarea
            className="ov-split-import__text"
            data-testid="splitTunnel.import.text"
            aria-labelledby="splitTunnel.import.pasteTitle"
            aria-describedby="splitTunnel.import.pasteHint"
            placeholder={t('settings.splitTunnel.import.paste')}
            spellCheck={false}
            rows={3}
            value={draft.text}
            onChange={(event) => dispatch({ type: 'splitTunnel.importTextChanged', text: event.currentTarget.value })}
            onPaste={onPaste}
            onKeyDown={(event) => {
              if (event.key === 'Enter' && !event.shiftKey && !event.nativeEvent.isComposing) {
                event.preventDefault();
                check();
              }
            }}
          />
          <p id="splitTunnel.import.pasteHint" className="ov-split-note">
            {t('settings.splitTunnel.import.pasteHint')}
          </p>
          <div className="ov-split-actions">
            <Button testId="splitTunnel.import.check" tier="secondary" disabled={busy || draft.text.trim() === ''} onClick={check}>
              {t('splitTunnel.import.check')}
            </Button>
            <Button
              testId="splitTunnel.import.file"
              tier="tertiary"
              emphasis="accent"
              icon="folder"
              disabled={busy}
              onClick={() => dispatch({ type: 'splitTunnel.importFileRequested' })}
            >
              {t('settings.splitTunnel.import.file')}
            </Button>
          </div>
          <p className="ov-split-note">{t('settings.splitTunnel.import.fileHint')}</p>
        </section>
        {draft.checking && <Skeleton height={112} />}
        {draft.refused && <AdvisoryNotice tone="warning">{t(refusalKey(draft.refused))}</AdvisoryNotice>}
        {draft.error && <AdvisoryNotice tone="failure">{failureText(draft.error)}</AdvisoryNotice>}
        {preview && (
          <section className="ov-split-card" data-testid="splitTunnel.import.preview" aria-labelledby="splitTunnel.import.previewTitle">
            <h3 id="splitTunnel.import.previewTitle">
              {t('settings.splitTunnel.import.previewTitle')} · {preview.matcherCount}
            </h3>
            <ul className="ov-split-rules">
              {preview.matchers.map((rule, index) => (
                <RuleLine key={`${rule.kind}:${rule.value}:${index}`} rule={rule} />
              ))}
            </ul>
            {left > 0 && <p className="ov-split-note">+{left}</p>}
            {preview.appRuleCount > 0 && <p className="ov-split-note">{t('splitTunnel.import.appRules')}</p>}
            <p className="ov-split-note">{t('settings.splitTunnel.import.alwaysNew')}</p>
          </section>
        )}
        <div className="ov-split-actions ov-split-actions--end">
          <Button testId="splitTunnel.import.cancel" tier="secondary" onClick={close}>
            {t('common.cancel')}
          </Button>
          <Button
            testId="splitTunnel.import.confirm"
            disabled={!preview || busy}
            onClick={() => dispatch({ type: 'splitTunnel.importConfirmed' })}
          >
            {t('settings.splitTunnel.import.confirm')}
          </Button>
        </div>
      </ScreenFrame>
    </>
  );
}
