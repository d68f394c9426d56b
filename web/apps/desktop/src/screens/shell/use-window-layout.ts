import { useEffect, useState } from 'react';
import { windowLayout, type WindowLayout } from './interface-phase';

/** The layout of the window's current width, renewed only when the mode or the inspector's width changes. */
export function useWindowLayout(): WindowLayout {
  const [layout, setLayout] = useState(() => windowLayout(window.innerWidth));
  useEffect(() => {
    const onResize = () => {
      const next = windowLayout(window.innerWidth);
      setLayout((last) => (last.mode === next.mode && last.inspector === next.inspector ? last : next));
    };
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);
  return layout;
}
