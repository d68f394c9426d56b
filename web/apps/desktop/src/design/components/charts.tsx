export interface TrafficDay {
  readonly label: string;
  readonly down: number;
  readonly up: number;
}

export const TRAFFIC_CHART_HEIGHT = 110;

/** Column heights of the stacked series, in pixels of the plot's height. */
export function trafficColumns(days: readonly TrafficDay[], plotHeight: number): { down: number; up: number }[] {
  // A negative or missing figure draws nothing rather than a broken column.
  const amount = (value: number) => (Number.isFinite(value) && value > 0 ? value : 0);
  const peak = Math.max(0, ...days.map((day) => amount(day.down) + amount(day.up)));
  return days.map((day) => ({
    down: peak === 0 ? 0 : (amount(day.down) / peak) * plotHeight,
    up: peak === 0 ? 0 : (amount(day.up) / peak) * plotHeight,
  }));
}

export function TrafficChart({ days, label }: { readonly days: readonly TrafficDay[]; readonly label?: string }) {
  const axis = 16;
  const plot = TRAFFIC_CHART_HEIGHT - axis;
  const columns = trafficColumns(days, plot);
  const width = Math.max(1, days.length) * 24;
  return (
    <svg
      className="ov-traffic-chart"
      width="100%"
      height={TRAFFIC_CHART_HEIGHT}
      viewBox={`0 0 ${width} ${TRAFFIC_CHART_HEIGHT}`}
      preserveAspectRatio="none"
      role="img"
      aria-label={label}
    >
      {[0.25, 0.5, 0.75, 1].map((line) => (
        <line
          key={line}
          className="ov-traffic-chart__grid"
          x1={0}
          x2={width}
          y1={plot - plot * line}
          y2={plot - plot * line}
          stroke="var(--ov-outline-variant)"
          strokeWidth={1}
        />
      ))}
      {columns.map((column, index) => (
        <g key={index}>
          <rect x={index * 24 + 6} width={12} y={plot - column.down} height={column.down} fill="var(--ov-protected)" />
          <rect x={index * 24 + 6} width={12} y={plot - column.down - column.up} height={column.up} fill="var(--ov-accent)" opacity={0.6} />
          <text
            x={index * 24 + 12}
            y={TRAFFIC_CHART_HEIGHT - 3}
            textAnchor="middle"
            className="ov-traffic-chart__axis"
            fontSize={10}
            fill="var(--ov-label-secondary)"
          >
            {days[index]!.label}
          </text>
        </g>
      ))}
    </svg>
  );
}
