import { useEffect, useRef, useState } from 'react';
import { AdvisoryNotice, Button, Icon, QrPlate, Skeleton, TextField, useFieldEscape } from '../../design';
import { useI18n, useTranslate } from '../../i18n';
import { useDispatch, useSelector } from '../../store/hooks';
import type { SignInCodeTrace } from '../../store/records/account';
import { canIssueCode, canRevealCode, SIGN_IN_CODE_FAILURE_KEYS, validCodeLabel } from '../../store/slices/sign-in-codes';
import type { AppState } from '../../store/state';
import { qrRows } from '../../store/records/qr';

const selectCodes = (state: AppState) => state.signInCodes;
const REVOKED_TOAST_MS = 6000;

/** Sign-in codes for other devices: the list, the code being shown, issuing and revoking. */
export function SignInCodes() {
  const t = useTranslate();
  const i18n = useI18n();
  const dispatch = useDispatch();
  const slice = useSelector(selectCodes);
  const [naming, setNaming] = useState(false);
  const [label, setLabel] = useState('');
  const namingField = useFieldEscape<HTMLDivElement>(() => setNaming(false));
  useEffect(() => {
    if (naming) namingField.current?.querySelector('input')?.focus();
  }, [naming, namingField]);

  useEffect(() => {
    if (!slice.lastRevoked) return undefined;
    const timer = setTimeout(() => dispatch({ type: 'signInCodes.revokedDismissed' }), REVOKED_TOAST_MS);
    return () => clearTimeout(timer);
  }, [slice.lastRevoked, dispatch]);

  const date = (ms: number) => new Intl.DateTimeFormat(i18n.locale, { dateStyle: 'medium' }).format(ms);
  const usage = (code: SignInCodeTrace) => {
    const line =
      code.lastUsedAtUnixMs === null
        ? t('account.signInCodeNeverUsed', { p1: date(code.createdAtUnixMs) })
        : t('account.signInCodeLastUsed', { p1: date(code.createdAtUnixMs), p2: date(code.lastUsedAtUnixMs) });
    return code.useCount > 0 ? `${line} · ${t('account.signInCodeUses', { count: code.useCount })}` : line;
  };
  const list = slice.list;
  const codes = list.kind === 'loaded' ? list.codes : [];
  const shownRowGone = slice.shown !== null && !codes.some((code) => code.id === slice.shown?.trace.id);
  const busy = slice.busy.kind !== 'idle';
  const full = list.kind === 'loaded' && list.limit !== null && codes.length >= list.limit;

  return (
    <div className="ov-codes" data-testid="account.signInCodes">
      <p>{t('account.signInCodesDetail')}</p>
      {slice.failure && (
        <AdvisoryNotice
          tone="warning"
          action={{
            testId: 'account.signInCodes.failureDismiss',
            title: t('common.done'),
            perform: () => dispatch({ type: 'signInCodes.failureDismissed' }),
          }}
        >
          {t(SIGN_IN_CODE_FAILURE_KEYS[slice.failure])}
        </AdvisoryNotice>
      )}
      {shownRowGone && <ShownCode />}
      {list.kind === 'unavailable' ? (
        <AdvisoryNotice
          tone="warning"
          action={{
            testId: 'account.signInCodes.retry',
            title: t('common.retry'),
            perform: () => dispatch({ type: 'signInCodes.loadRequested' }),
          }}
        >
          {t('account.signInCodesUnavailable')}
        </AdvisoryNotice>
      ) : list.kind === 'loading' ? (
        <>
          <Skeleton height={44} />
          <Skeleton height={44} />
        </>
      ) : codes.length === 0 ? (
        <p className="ov-codes__empty">
          {t('account.signInCodesEmpty')} {canIssueCode(slice) && t('account.signInCodesEmptyHint')}
        </p>
      ) : (
        <ul className="scene-stack ov-codes__list">
          {codes.map((code) => {
            const working = slice.busy.kind === 'code' && slice.busy.id === code.id;
            return (
              <li key={code.id} className="ov-codes__row" data-testid={`account.signInCode.${code.id}`} aria-busy={working || undefined}>
                <Icon name={code.revealable ? 'qrcode' : 'key.horizontal.fill'} size={20} />
                <div className="ov-codes__text">
                  <span className="ov-codes__label">{code.label || usage(code)}</span>
                  {code.label && <span className="ov-codes__usage">{usage(code)}</span>}
                </div>
                {slice.shown?.trace.id === code.id ? (
                  <ShownCode />
                ) : (
                  <div className="ov-codes__actions">
                    <Button
                      testId={`account.signInCode.${code.id}.reveal`}
                      tier="secondary"
                      disabled={!canRevealCode(slice, code)}
                      onClick={() => dispatch({ type: 'signInCodes.revealRequested', id: code.id })}
                    >
                      {t('account.signInCodeReveal')}
                    </Button>
                    <Button
                      testId={`account.signInCode.${code.id}.revoke`}
                      tier="tertiary"
                      emphasis="danger"
                      disabled={busy}
                      onClick={() => dispatch({ type: 'signInCodes.revokeRequested', id: code.id })}
                    >
                      {t('account.signInCodeRevoke')}
                    </Button>
                  </div>
                )}
              </li>
            );
          })}
        </ul>
      )}
      {full ? (
        <p className="ov-codes__note">
          {list.kind === 'loaded' && list.limit === 0 ? t('account.signInCodesIssueUnavailable') : t('account.signInCodeLimit')}
        </p>
      ) : slice.busy.kind === 'issuing' ? (
        <p className="ov-codes__note" role="status">
          {t('account.signInCodeIssue')}…
        </p>
      ) : naming ? (
        <div ref={namingField} className="ov-codes__naming">
          <TextField
            testId="account.signInCode.label"
            label={t('account.signInCodeLabelField')}
            placeholder={t('account.signInCodeLabelPlaceholder')}
            value={label}
            maxLength={80}
            onChange={setLabel}
            onSubmit={() => {
              if (!validCodeLabel(label)) return;
              dispatch({ type: 'signInCodes.issueSubmitted', label: label.trim() });
              setNaming(false);
              setLabel('');
            }}
          />
          <Button
            testId="account.signInCode.issueSubmit"
            disabled={!validCodeLabel(label) || !canIssueCode(slice)}
            onClick={() => {
              dispatch({ type: 'signInCodes.issueSubmitted', label: label.trim() });
              setNaming(false);
              setLabel('');
            }}
          >
            {t('account.signInCodeIssue')}
          </Button>
        </div>
      ) : (
        <Button
          testId="account.signInCode.issue"
          tier="secondary"
          icon="plus.circle"
          disabled={!canIssueCode(slice)}
          onClick={() => setNaming(true)}
        >
          {t('account.signInCodeIssue')}
        </Button>
      )}
      {slice.lastRevoked && (
        <p className="ov-codes__toast" role="status" data-testid="account.signInCodes.revoked">
          {slice.lastRevoked.revokedFamilies > 0
            ? t('account.signInCodeRevoked', { count: slice.lastRevoked.revokedFamilies })
            : t('account.signInCodeRevokedNone')}
        </p>
      )}
    </div>
  );
}

function ShownCode() {
  const t = useTranslate();
  const dispatch = useDispatch();
  const shown = useSelector(selectCodes).shown;
  const done = useRef<HTMLButtonElement>(null);
  const plate = useFieldEscape<HTMLDivElement>(() => dispatch({ type: 'signInCodes.shownDismissed' }));
  useEffect(() => {
    done.current?.focus();
  }, []);
  if (!shown) return null;
  const matrix = qrRows(shown.qrSize, shown.qrModules);
  return (
    <div ref={plate} className="ov-codes__shown" data-testid="account.signInCode.shown">
      {matrix ? <QrPlate matrix={matrix} size={168} label={t('account.signInCodeScanHint')} /> : <p>{t('account.signInCodeShownOnce')}</p>}
      <h3 className="ov-codes__shown-title">{t('account.signInCodeShownTitle')}</h3>
      <p className="ov-codes__plate ov-text-mono" data-testid="account.signInCode.value">
        {shown.code}
      </p>
      <p>{t('account.signInCodeShownDetail')}</p>
      <div className="ov-codes__actions">
        <Button
          testId="account.signInCode.copy"
          tier="secondary"
          icon="doc.on.doc"
          onClick={() => dispatch({ type: 'signInCodes.copyRequested' })}
        >
          {t('common.copy')}
        </Button>
        <button
          ref={done}
          type="button"
          className="ov-button ov-button--primary"
          data-testid="account.signInCode.done"
          onClick={() => dispatch({ type: 'signInCodes.shownDismissed' })}
        >
          <span className="ov-button__label">{t('common.done')}</span>
        </button>
      </div>
    </div>
  );
}
