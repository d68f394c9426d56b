import { useId, type ReactElement } from 'react';

// Flags drawn on a 30 x 20 box: simplified so that they read at 16 to 24 pixels, where detail would blur.
const W = 30;
const H = 20;

const rows = (...colours: string[]) =>
  colours.map((fill, index) => <rect key={index} y={(H / colours.length) * index} width={W} height={H / colours.length} fill={fill} />);
const columns = (...colours: string[]) =>
  colours.map((fill, index) => <rect key={index} x={(W / colours.length) * index} width={W / colours.length} height={H} fill={fill} />);
const nordic = (field: string, cross: string, inner?: string) => [
  <rect key="f" width={W} height={H} fill={field} />,
  <rect key="v" x={8} width={inner ? 5 : 4} height={H} fill={cross} />,
  <rect key="h" y={inner ? 7.5 : 8} width={W} height={inner ? 5 : 4} fill={cross} />,
  ...(inner
    ? [<rect key="iv" x={9.25} width={2.5} height={H} fill={inner} />, <rect key="ih" y={8.75} width={W} height={2.5} fill={inner} />]
    : []),
];
const union = (width: number, height: number) => {
  const diagonal = `M0 0L${width} ${height}M${width} 0L0 ${height}`;
  return (
    <g key="union">
      <rect width={width} height={height} fill="#012169" />
      <path d={diagonal} stroke="#fff" strokeWidth={height / 5} />
      <path d={diagonal} stroke="#C8102E" strokeWidth={height / 15} />
      <path d={`M${width / 2} 0V${height}M0 ${height / 2}H${width}`} stroke="#fff" strokeWidth={height / 3} />
      <path d={`M${width / 2} 0V${height}M0 ${height / 2}H${width}`} stroke="#C8102E" strokeWidth={height / 5} />
    </g>
  );
};
const star = (x: number, y: number, r: number, fill = '#fff', key = `${x}.${y}`) => {
  const points = Array.from({ length: 10 }, (_, index) => {
    const angle = (Math.PI / 5) * index - Math.PI / 2;
    const radius = index % 2 === 0 ? r : r * 0.42;
    return `${(x + radius * Math.cos(angle)).toFixed(2)},${(y + radius * Math.sin(angle)).toFixed(2)}`;
  });
  return <polygon key={key} points={points.join(' ')} fill={fill} />;
};

const DRAWINGS: Readonly<Record<string, () => ReactElement[]>> = {
  DE: () => rows('#000', '#DD0000', '#FFCE00'),
  RU: () => rows('#fff', '#0039A6', '#D52B1E'),
  NL: () => rows('#AE1C28', '#fff', '#21468B'),
  AT: () => rows('#ED2939', '#fff', '#ED2939'),
  HU: () => rows('#CE2939', '#fff', '#477050'),
  BG: () => rows('#fff', '#00966E', '#D62612'),
  LT: () => rows('#FDB913', '#006A44', '#C1272D'),
  EE: () => rows('#0072CE', '#000', '#fff'),
  LU: () => rows('#EA141D', '#fff', '#51ADDA'),
  PL: () => rows('#fff', '#DC143C'),
  UA: () => rows('#0057B7', '#FFD700'),
  ID: () => rows('#CE1126', '#fff'),
  FR: () => columns('#0055A4', '#fff', '#EF4135'),
  IT: () => columns('#009246', '#fff', '#CE2B37'),
  BE: () => columns('#000', '#FDDA24', '#EF3340'),
  IE: () => columns('#169B62', '#fff', '#FF883E'),
  RO: () => columns('#002B7F', '#FCD116', '#CE1126'),
  ES: () => [<rect key="r" width={W} height={H} fill="#AA151B" />, <rect key="y" y={5} width={W} height={10} fill="#F1BF00" />],
  SE: () => nordic('#006AA7', '#FECC00'),
  FI: () => nordic('#fff', '#002F6C'),
  DK: () => nordic('#C8102E', '#fff'),
  NO: () => nordic('#BA0C2F', '#fff', '#00205B'),
  IS: () => nordic('#02529C', '#fff', '#DC1E35'),
  CH: () => [
    <rect key="f" width={W} height={H} fill="#DA291C" />,
    <rect key="v" x={13} y={4} width={4} height={12} fill="#fff" />,
    <rect key="h" x={9} y={8} width={12} height={4} fill="#fff" />,
  ],
  JP: () => [<rect key="f" width={W} height={H} fill="#fff" />, <circle key="d" cx={15} cy={10} r={6} fill="#BC002D" />],
  TR: () => [
    <rect key="f" width={W} height={H} fill="#E30A17" />,
    <circle key="o" cx={11} cy={10} r={5} fill="#fff" />,
    <circle key="i" cx={12.3} cy={10} r={4} fill="#E30A17" />,
    star(18, 10, 2.4, '#fff', 's'),
  ],
  SG: () => [
    ...rows('#EF3340', '#fff'),
    <circle key="o" cx={7} cy={5} r={3.4} fill="#fff" />,
    <circle key="i" cx={8.3} cy={5} r={3.2} fill="#EF3340" />,
    ...[
      [11, 3],
      [13, 4.5],
      [12.2, 7],
      [9.8, 7],
      [9, 4.5],
    ].map(([x, y]) => star(x!, y!, 0.9)),
  ],
  US: () => [
    ...Array.from({ length: 13 }, (_, index) => (
      <rect key={index} y={(H / 13) * index} width={W} height={H / 13} fill={index % 2 === 0 ? '#B22234' : '#fff'} />
    )),
    <rect key="c" width={12} height={(H / 13) * 7} fill="#3C3B6E" />,
    ...Array.from({ length: 12 }, (_, index) => (
      <circle key={`s${index}`} cx={1.5 + (index % 4) * 3} cy={1.6 + Math.floor(index / 4) * 3.4} r={0.6} fill="#fff" />
    )),
  ],
  GB: () => [union(W, H)],
  AU: () => [
    <rect key="f" width={W} height={H} fill="#012169" />,
    union(15, 10),
    star(7.5, 15, 2.2, '#fff', 'c'),
    ...[
      [22.5, 4],
      [18.5, 9.5],
      [26, 8],
      [22.5, 16.5],
    ].map(([x, y]) => star(x!, y!, 1.3)),
  ],
  NZ: () => [
    <rect key="f" width={W} height={H} fill="#012169" />,
    union(15, 10),
    ...[
      [22.5, 4],
      [19, 9.5],
      [26, 8.5],
      [22.5, 16],
    ].map(([x, y]) => star(x!, y!, 1.3, '#C8102E')),
  ],
  CA: () => [
    ...columns('#D80621', '#fff', '#fff', '#D80621').filter((_, index) => index !== 2),
    <rect key="w" x={7.5} width={15} height={H} fill="#fff" />,
    <path
      key="l"
      d="M15 4l1.3 2.6 1.6-.7-.5 3.4 2.3-2.1.5 1.3 1.8-.4-.9 2.5 1 .6-3.6 2.9.4 1.3-3.4-.5V17h-1v-2.1l-3.4.5.4-1.3-3.6-2.9 1-.6-.9-2.5 1.8.4.5-1.3 2.3 2.1-.5-3.4 1.6.7z"
      fill="#D80621"
    />,
  ],
  BR: () => [
    <rect key="f" width={W} height={H} fill="#009C3B" />,
    <path key="r" d="M15 2.2L27.5 10 15 17.8 2.5 10z" fill="#FFDF00" />,
    <circle key="c" cx={15} cy={10} r={4.6} fill="#002776" />,
    <path key="b" d="M10.6 9.2c3-.9 6.3-.6 8.9.9" stroke="#fff" strokeWidth={0.8} fill="none" />,
  ],
  PT: () => [
    <rect key="g" width={12} height={H} fill="#046A38" />,
    <rect key="r" x={12} width={18} height={H} fill="#DA291C" />,
    <circle key="a" cx={12} cy={10} r={3.6} fill="#FFE900" />,
    <circle key="s" cx={12} cy={10} r={2.2} fill="#DA291C" />,
  ],
  CZ: () => [...rows('#fff', '#D7141A'), <path key="t" d="M0 0L15 10 0 20z" fill="#11457E" />],
  GR: () => [
    ...Array.from({ length: 9 }, (_, index) => (
      <rect key={index} y={(H / 9) * index} width={W} height={H / 9} fill={index % 2 === 0 ? '#0D5EAF' : '#fff'} />
    )),
    <rect key="c" width={11.1} height={11.1} fill="#0D5EAF" />,
    <rect key="v" x={4.44} width={2.22} height={11.1} fill="#fff" />,
    <rect key="h" y={4.44} width={11.1} height={2.22} fill="#fff" />,
  ],
  KR: () => [
    <rect key="f" width={W} height={H} fill="#fff" />,
    <circle key="u" cx={15} cy={10} r={5} fill="#CD2E3A" />,
    <path key="d" d="M10 10a5 5 0 0 0 10 0a2.5 2.5 0 0 0-5 0a2.5 2.5 0 0 1-5 0z" fill="#0047A0" />,
  ],
  IN: () => [
    ...rows('#FF9933', '#fff', '#138808'),
    <circle key="c" cx={15} cy={10} r={2.6} fill="none" stroke="#000080" strokeWidth={0.7} />,
  ],
  IL: () => [
    <rect key="f" width={W} height={H} fill="#fff" />,
    <rect key="t" y={2} width={W} height={3} fill="#0038B8" />,
    <rect key="b" y={15} width={W} height={3} fill="#0038B8" />,
    <path key="s" d="M15 6.2l3.3 5.7h-6.6zM15 13.8l-3.3-5.7h6.6z" fill="none" stroke="#0038B8" strokeWidth={0.8} />,
  ],
  AE: () => [...rows('#00732F', '#fff', '#000'), <rect key="r" width={7.5} height={H} fill="#FF0000" />],
  MX: () => [...columns('#006847', '#fff', '#CE1126'), <circle key="e" cx={15} cy={10} r={2.2} fill="#8C6D2C" />],
  AR: () => [...rows('#74ACDF', '#fff', '#74ACDF'), <circle key="s" cx={15} cy={10} r={2} fill="#F6B40E" />],
  HK: () => [
    <rect key="f" width={W} height={H} fill="#DE2910" />,
    <circle key="b" cx={15} cy={10} r={4.5} fill="#fff" />,
    <circle key="c" cx={15} cy={10} r={2} fill="#DE2910" />,
  ],
  KZ: () => [<rect key="f" width={W} height={H} fill="#00AFCA" />, <circle key="s" cx={15} cy={9} r={3.4} fill="#FEC50C" />],
  LV: () => [<rect key="f" width={W} height={H} fill="#9E3039" />, <rect key="w" y={8} width={W} height={4} fill="#fff" />],
  RS: () => rows('#C6363C', '#0C4076', '#fff'),
  ZA: () => [
    ...rows('#E03C31', '#001489'),
    <path key="w" d="M0 0L12 10 0 20M12 10H30" stroke="#fff" strokeWidth={6} fill="none" />,
    <path key="g" d="M0 0L12 10 0 20M12 10H30" stroke="#007749" strokeWidth={3.6} fill="none" />,
    <path key="t" d="M0 3.5L8 10 0 16.5z" fill="#000" stroke="#FFB81C" strokeWidth={1.2} />,
  ],
};

/** Whether a region has a drawn flag. */
export const hasFlag = (code: string) => Object.hasOwn(DRAWINGS, code);

/** The drawn flag of a region (two capital letters), or null when it has none. */
export function Flag({ code, size = 24 }: { readonly code: string; readonly size?: number }) {
  const clip = useId();
  const drawing = hasFlag(code) ? DRAWINGS[code]! : null;
  if (!drawing) return null;
  const height = Math.round((size * 2) / 3);
  return (
    <svg className="ov-flag" width={size} height={height} viewBox={`0 0 ${W} ${H}`} aria-hidden="true" data-country={code}>
      <clipPath id={clip}>
        <rect width={W} height={H} rx={3} />
      </clipPath>
      <g clipPath={`url(#${CSS.escape(clip)})`}>{drawing()}</g>
      <rect className="ov-flag__edge" width={W - 0.5} height={H - 0.5} x={0.25} y={0.25} rx={3} fill="none" />
    </svg>
  );
}
