import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { buildIconRegistry, Icon, icons } from './icons';

afterEach(cleanup);

describe('icon registry', () => {
  const drawn = { outline: { globe: 'M0 0' }, filled: { 'house.fill': 'M0 0z' }, composed: {} };

  it('resolves aliases to their drawings', () => {
    const registry = buildIconRegistry({ ...drawn, aliases: { 'navigation.home': 'house.fill' } });
    expect(registry.get('navigation.home')).toBe(registry.get('house.fill'));
    expect(icons.get('navigation.settings')).toBe(icons.get('gearshape'));
  });

  it.each([
    [{ 'navigation.home': 'house' }, 'псевдоним navigation.home указывает на ненарисованный house'],
    [{ a: 'globe', b: 'a' }, 'псевдоним b указывает на ненарисованный a'],
  ])('refuses an alias that points at no drawing', (aliases, message) => {
    expect(() => buildIconRegistry({ ...drawn, aliases })).toThrowError(message);
  });
});

describe('Icon', () => {
  it('draws a known name, hidden from assistive technology unless labelled', () => {
    const { container } = render(
      <>
        <Icon name="globe" size={20} />
        <Icon name="checkmark.circle.fill" label="Done" />
      </>,
    );
    const [plain, labelled] = container.querySelectorAll('svg');
    expect(plain!.getAttribute('data-icon')).toBe('globe');
    expect(plain!.getAttribute('aria-hidden')).toBe('true');
    expect(plain!.querySelector('path')!.getAttribute('stroke-width')).toBe('1.75');
    expect(labelled!.getAttribute('role')).toBe('img');
    expect(labelled!.getAttribute('aria-label')).toBe('Done');
    expect(labelled!.querySelector('path')!.getAttribute('fill-rule')).toBe('evenodd');
  });

  it('renders an unknown name as an empty box of the same size', () => {
    const { container } = render(<Icon name="no.such.icon" size={24} />);
    const box = container.firstElementChild as HTMLElement;
    expect(box.tagName).toBe('SPAN');
    expect(box.getAttribute('data-icon-missing')).toBe('no.such.icon');
    expect(box.style.width).toBe('24px');
    expect(box.style.height).toBe('24px');
    expect(box.childNodes).toHaveLength(0);
  });
});
