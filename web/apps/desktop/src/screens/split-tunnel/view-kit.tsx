// Small pieces the split-tunnel views share: the failure text, a modal, the rule lines.
import { useRef, type ReactNode } from 'react';
import { useI18n, useTranslate } from '../../i18n';
import { errorText, type AppError } from '../../store/app-error';
import { Icon, useModalLayer } from '../../design';
import type { Matcher } from '../../store/records/split-tunnel';
import { GROUP_ICONS, groupCounts, kindNameKey, ruleGroup } from './split-texts';

export function useFailureText(): (error: AppError) => string {
  const i18n = useI18n();
  return (error) => errorText(error, i18n.locale, i18n);
}

/** A modal dialog over the screen: the focus moves in on opening, stays inside, and goes back out on closing. */
export function Modal({
  testId,
  title,
  onClose,
  children,
}: {
  readonly testId: string;
  readonly title: string;
  readonly onClose: () => void;
  readonly children?: ReactNode;
}) {
  const box = useRef<HTMLDivElement>(null);
  const heading = useRef<HTMLHeadingElement>(null);
  // The focus starts on the dialog itself, not on its first button: a dialog whose content comes in later (a
  // share while it loads) would otherwise open scrolled down to its last button, past the title and the code.
  useModalLayer(box, true, { initialFocus: heading, onEscape: onClose });
  return (
    <div className="ov-split-modal">
      <div
        ref={box}
        className="ov-split-modal__box"
        role="dialog"
        aria-modal="true"
        aria-labelledby={`${testId}.title`}
        data-testid={testId}
        tabIndex={-1}
      >
        <h2 ref={heading} id={`${testId}.title`} className="ov-split-modal__title ov-text-headline">
          {title}
        </h2>
        {children}
      </div>
    </div>
  );
}

/** "N rules" and, per icon group, how many rules it holds. */
export function RuleSummary({ rules, count }: { readonly rules: readonly Matcher[]; readonly count?: number }) {
  const t = useTranslate();
  const total = count ?? rules.length;
  return (
    <p className="ov-split-summary">
      <span>{total > 0 ? t('settings.splitTunnel.ruleCount', { count: total }) : t('rules.empty')}</span>
      {groupCounts(rules).map(([group, n]) => (
        <span key={group} className="ov-split-summary__group">
          <Icon name={GROUP_ICONS[group]} /> {n}
        </span>
      ))}
    </p>
  );
}

/** A rule's icon, display text and kind name; programs show their own icon when there is one. */
export function RuleLine({
  rule,
  icon,
  trailing,
}: {
  readonly rule: Matcher;
  readonly icon?: string | null;
  readonly trailing?: ReactNode;
}) {
  const t = useTranslate();
  const kindKey = kindNameKey(rule.kind);
  return (
    <li className="ov-split-rule">
      {icon ? (
        <img className="ov-split-rule__icon" src={icon} alt="" width={24} height={24} />
      ) : (
        <Icon name={GROUP_ICONS[ruleGroup(rule.kind)]} className="ov-split-rule__glyph" />
      )}
      <span className="ov-split-rule__text">
        <span className="ov-split-rule__value">{rule.display || rule.value}</span>
        <span className="ov-split-rule__kind">{kindKey ? t(kindKey) : rule.kind}</span>
      </span>
      {trailing}
    </li>
  );
}
