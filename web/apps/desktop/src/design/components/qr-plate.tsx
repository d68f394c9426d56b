import { useTranslate } from '../../i18n/provider';

export interface QrPlateProps {
  /** Rows of dark (true) and light modules. */
  readonly matrix?: readonly (readonly boolean[])[] | null;
  readonly image?: string | null;
  readonly size?: number;
  readonly label?: string;
}

const QUIET_ZONE = 4;

export function QrPlate({ matrix, image, size = 200, label }: QrPlateProps) {
  const t = useTranslate();
  if (matrix && matrix.length > 0) {
    const modules = matrix.length + 2 * QUIET_ZONE;
    let path = '';
    matrix.forEach((row, y) =>
      row.forEach((dark, x) => {
        if (dark) path += `M${x + QUIET_ZONE} ${y + QUIET_ZONE}h1v1h-1z`;
      }),
    );
    return (
      <svg
        className="ov-qr-plate"
        width={size}
        height={size}
        viewBox={`0 0 ${modules} ${modules}`}
        shapeRendering="crispEdges"
        role="img"
        aria-label={label}
      >
        <rect width={modules} height={modules} fill="#fff" />
        <path d={path} fill="#000" />
      </svg>
    );
  }
  if (image) return <img className="ov-qr-plate" src={image} width={size} height={size} alt={label ?? ''} />;
  return (
    <div className="ov-qr-plate ov-qr-plate--unavailable" style={{ width: size, height: size }}>
      {t('common.qrUnavailable')}
    </div>
  );
}
