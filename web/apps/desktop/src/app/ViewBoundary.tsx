import { Component, type ErrorInfo, type ReactNode } from 'react';
import { Button } from '../design/components/buttons';
import { useTranslate } from '../i18n';
import { GENERIC_ERROR } from '../store/app-error';
import { useDispatch } from '../store/hooks';

interface CatchProps {
  readonly onError: (error: unknown) => void;
  readonly fallback: ReactNode;
  readonly children?: ReactNode;
}

class Catch extends Component<CatchProps, { failed: boolean }> {
  override state = { failed: false };

  static getDerivedStateFromError(): { failed: boolean } {
    return { failed: true };
  }

  override componentDidCatch(error: unknown, _info: ErrorInfo): void {
    this.props.onError(error);
  }

  override render(): ReactNode {
    return this.state.failed ? this.props.fallback : this.props.children;
  }
}

function ViewFailed({ view, reload }: { readonly view: string; readonly reload: () => void }) {
  const t = useTranslate();
  return (
    <main data-view={view} data-failed="true" className="ov-view-failed">
      <p role="alert">{t('common.viewFailed')}</p>
      <Button testId="view.reload" tier="secondary" onClick={reload}>
        {t('common.reload')}
      </Button>
    </main>
  );
}

export interface ViewBoundaryProps {
  /** The view's name, as it stands in the journal and on the failure text's element. */
  readonly view: string;
  readonly reload?: () => void;
  readonly children?: ReactNode;
}

/** One failing view (a text key missing, a render that throws) shows a plain failure text with a reload
 *  action instead of blanking the whole window, and is reported: to the console and, through the store, to
 *  the journal. */
export function ViewBoundary({ view, reload = () => window.location.reload(), children }: ViewBoundaryProps) {
  const dispatch = useDispatch();
  const report = (error: unknown) => {
    console.error(`вид ${view} не показан`, error);
    dispatch({ type: 'shell.viewFailed', view, error: GENERIC_ERROR });
  };
  return (
    <Catch onError={report} fallback={<ViewFailed view={view} reload={reload} />}>
      {children}
    </Catch>
  );
}
