import { Icon, Spinner } from '../../design';
import { useTranslate } from '../../i18n';
import { useDispatch, useSelector } from '../../store/hooks';
import { connectModel, locationCount } from '../home/connect-model';
import { LazyLocationPicker as LocationPicker } from '../locations/LazyLocationPicker';

const IN_PROGRESS = new Set(['preparing', 'connecting', 'reconnecting', 'disconnecting']);

/** The wide window's right-hand column: the locations and a compact connect button at its foot. */
export function Inspector({ width }: { readonly width: number }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const model = useSelector(connectModel);
  const count = useSelector(locationCount);
  const blocked = model.blockText !== null && (model.controlPhase === 'disconnected' || model.controlPhase === 'failed');
  const tone =
    model.controlPhase === 'connected'
      ? 'protected'
      : IN_PROGRESS.has(model.controlPhase)
        ? 'accent'
        : model.controlPhase === 'failed'
          ? 'danger'
          : 'neutral';
  const icon = blocked
    ? 'exclamationmark.triangle.fill'
    : (({ connected: 'checkmark.shield.fill', failed: 'exclamationmark.shield.fill', disconnected: 'power' } as Record<string, string>)[
        model.controlPhase
      ] ?? 'shield.lefthalf.filled');
  return (
    <aside className="ov-inspector" style={{ width }} data-zone="inspector" aria-label={t('home.servers')}>
      <header className="ov-inspector__header" data-drag-region="true">
        <h2 className="ov-inspector__title">{t('home.servers')}</h2>
        <span className="ov-inspector__hint">{count}</span>
      </header>
      <div className="ov-inspector__body">
        <LocationPicker header={false} focusSearch={false} />
      </div>
      <button
        type="button"
        className="ov-inspector__connect"
        data-testid="inspector.connect"
        data-tone={tone}
        data-muted={blocked || model.controlPhase === 'disconnecting' ? 'true' : undefined}
        data-autofocus="true"
        onClick={() => dispatch(model.press)}
      >
        {IN_PROGRESS.has(model.controlPhase) ? <Spinner size="small" /> : <Icon name={icon} />}
        <span className="ov-inspector__text">
          <span>{t(model.actionTitle)}</span>
          {blocked && <span className="ov-inspector__block">{t(model.blockText!)}</span>}
        </span>
        {!blocked && <Icon name="chevron.forward" />}
      </button>
    </aside>
  );
}
