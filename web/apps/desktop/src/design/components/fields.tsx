import { useId, useImperativeHandle, useRef, useState, type ReactNode, type Ref } from 'react';
import { useTranslate } from '../../i18n/provider';
import { Icon } from '../icons';
import { classNames } from '../motion';

export interface FormFieldProps {
  readonly label: ReactNode;
  readonly icon?: string;
  readonly hint?: ReactNode;
  readonly error?: ReactNode;
  /** Renders the control, given the ids that tie it to the label and hint. */
  readonly children: (ids: { inputId: string; hintId: string | undefined }) => ReactNode;
  readonly trailing?: ReactNode;
}

export function FormField({ label, icon, hint, error, children, trailing }: FormFieldProps) {
  const inputId = useId();
  const hintId = useId();
  const described = hint || error ? hintId : undefined;
  return (
    <div className={classNames('ov-form-field', error ? 'ov-form-field--invalid' : null)}>
      <label className="ov-form-field__label" htmlFor={inputId}>
        {label}
      </label>
      <div className="ov-form-field__control">
        {icon && <Icon name={icon} className="ov-form-field__icon" />}
        {children({ inputId, hintId: described })}
        {trailing}
      </div>
      {(error || hint) && (
        <div className="ov-form-field__hint" id={hintId} role={error ? 'alert' : undefined}>
          {error ?? hint}
        </div>
      )}
    </div>
  );
}

interface CommonFieldProps {
  readonly testId: string;
  readonly label: ReactNode;
  readonly icon?: string;
  readonly hint?: ReactNode;
  readonly error?: ReactNode;
  readonly placeholder?: string;
  readonly disabled?: boolean;
  readonly autoFocus?: boolean;
  /** Called when Enter is pressed in the field. */
  readonly onSubmit?: () => void;
}

export interface TextFieldProps extends CommonFieldProps {
  readonly value: string;
  readonly onChange: (value: string) => void;
  readonly type?: 'text' | 'email' | 'url' | 'number' | 'search';
  readonly maxLength?: number;
  readonly autoComplete?: string;
}

export function TextField({ testId, label, icon, hint, error, value, onChange, onSubmit, type = 'text', ...input }: TextFieldProps) {
  return (
    <FormField label={label} icon={icon} hint={hint} error={error}>
      {({ inputId, hintId }) => (
        <input
          {...input}
          id={inputId}
          type={type}
          className="ov-form-field__input"
          data-testid={testId}
          aria-describedby={hintId}
          aria-invalid={error ? true : undefined}
          value={value}
          onChange={(event) => onChange(event.currentTarget.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter' && onSubmit && !event.nativeEvent.isComposing) {
              event.preventDefault();
              onSubmit();
            }
          }}
        />
      )}
    </FormField>
  );
}

/** What owners of a secret field may do; the value itself never enters their state. */
export interface SecretFieldHandle {
  /** Returns the value and clears the field. */
  take(): string;
  filled(): boolean;
  clear(): void;
  focus(): void;
}

export interface SecretFieldProps extends CommonFieldProps {
  readonly ref?: Ref<SecretFieldHandle>;
  /** Told whether the field holds anything, at every change of that. */
  readonly onFilledChange?: (filled: boolean) => void;
  readonly autoComplete?: string;
}

export function SecretField({ ref, testId, label, icon, hint, error, onSubmit, onFilledChange, ...input }: SecretFieldProps) {
  const t = useTranslate();
  const element = useRef<HTMLInputElement>(null);
  const [revealed, setRevealed] = useState(false);
  const wasFilled = useRef(false);

  const reportFilled = () => {
    const filled = (element.current?.value ?? '') !== '';
    if (filled !== wasFilled.current) {
      wasFilled.current = filled;
      onFilledChange?.(filled);
    }
  };

  useImperativeHandle(
    ref,
    () => ({
      take() {
        const value = element.current?.value ?? '';
        if (element.current) element.current.value = '';
        reportFilled();
        return value;
      },
      filled: () => (element.current?.value ?? '') !== '',
      clear() {
        if (element.current) element.current.value = '';
        reportFilled();
      },
      focus: () => element.current?.focus(),
    }),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [onFilledChange],
  );

  return (
    <FormField
      label={label}
      icon={icon}
      hint={hint}
      error={error}
      trailing={
        <button
          type="button"
          className="ov-form-field__reveal"
          data-testid={`${testId}.reveal`}
          aria-pressed={revealed}
          aria-label={revealed ? t('common.hidePassword') : t('common.showPassword')}
          disabled={input.disabled}
          onClick={() => setRevealed((shown) => !shown)}
        >
          <Icon name={revealed ? 'eye.slash' : 'eye'} />
        </button>
      }
    >
      {({ inputId, hintId }) => (
        <input
          {...input}
          ref={element}
          id={inputId}
          type={revealed ? 'text' : 'password'}
          className="ov-form-field__input"
          data-testid={testId}
          aria-describedby={hintId}
          aria-invalid={error ? true : undefined}
          spellCheck={false}
          autoCapitalize="off"
          onInput={reportFilled}
          onKeyDown={(event) => {
            if (event.key === 'Enter' && onSubmit && !event.nativeEvent.isComposing) {
              event.preventDefault();
              onSubmit();
            }
          }}
        />
      )}
    </FormField>
  );
}
