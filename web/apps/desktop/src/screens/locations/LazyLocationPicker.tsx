import { lazy, Suspense, type ComponentProps } from 'react';
import type { LocationPicker } from './LocationPicker';
import { Placeholder } from '../shell/ScreenFrame';

// The full list (its cards with their maps, search and filters) loads when it is first opened: the home
// screen's start shows only the quick cards.
const Picker = lazy(() => import('./LocationPicker').then((module) => ({ default: module.LocationPicker })));

export function LazyLocationPicker(props: ComponentProps<typeof LocationPicker>) {
  return (
    <Suspense fallback={<Placeholder />}>
      <Picker {...props} />
    </Suspense>
  );
}
