import { useI18n } from '../../i18n';
import { errorText, type AppError } from '../../store/app-error';

/** The words of a store error in the interface's language. */
export function useErrorText(): (error: AppError) => string {
  const i18n = useI18n();
  return (error) => errorText(error, i18n.locale, i18n);
}
