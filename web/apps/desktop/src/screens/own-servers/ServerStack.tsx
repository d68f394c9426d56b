/** Where each slab's top corner sits, bottom slab first, so the upper ones are drawn over it. */
const SLABS = [52, 34, 16] as const;

const top = (y: number) => `48,${y - 12} 84,${y} 48,${y + 12} 12,${y}`;
const left = (y: number) => `12,${y} 48,${y + 12} 48,${y + 24} 12,${y + 12}`;
const right = (y: number) => `48,${y + 12} 84,${y} 84,${y + 12} 48,${y + 24}`;

/**
 * The wizard's isometric server stack: one slab per step of the rail, the finished ones lit as done and the
 * current one as active. Decorative only, so it says nothing to assistive technology.
 */
export function ServerStack({ active }: { readonly active: number }) {
  return (
    <svg
      className="ov-server-stack"
      data-testid="ownServers.wizard.stack"
      viewBox="0 0 96 88"
      width={96}
      height={88}
      aria-hidden="true"
      focusable="false"
    >
      {SLABS.map((y, index) => (
        <g key={y} className="ov-server-stack__slab" data-state={index < active ? 'done' : index === active ? 'active' : 'idle'}>
          <polygon className="ov-server-stack__side" points={left(y)} />
          <polygon className="ov-server-stack__front" points={right(y)} />
          <polygon className="ov-server-stack__top" points={top(y)} />
          <circle className="ov-server-stack__light" cx={58} cy={y + 15} r={2.2} />
          <line className="ov-server-stack__vent" x1={66} y1={y + 11} x2={78} y2={y + 7} />
        </g>
      ))}
    </svg>
  );
}
