import { describe, expect, it } from 'vitest';
import { centredTop, feedScroll, glideAt, isFollowing, type FeedShape } from './feed-scroll';

const T1 = 'thread-1';
const shape = (extra: Partial<FeedShape> = {}): FeedShape => ({ threadId: T1, firstSeq: 3, lastSeq: 9, events: 7, pending: 0, ...extra });

describe('where the feed scrolls', () => {
  it.each([
    ['the first look at a thread', null, shape(), 'jump'],
    ['another thread', shape(), shape({ threadId: 'thread-2' }), 'jump'],
    ['a feed that had neither events nor pending rows', shape({ events: 0, firstSeq: 0, lastSeq: 0 }), shape(), 'jump'],
    ['a new last event', shape(), shape({ lastSeq: 10, events: 8 }), 'glide'],
    ['a message the user just wrote', shape(), shape({ pending: 1 }), 'glide'],
    ['a pending row that became an event', shape({ pending: 1 }), shape({ pending: 0, lastSeq: 10, events: 8 }), 'glide'],
    ['older history above', shape(), shape({ firstSeq: 1, events: 9 }), 'keep'],
    ['older history and a new event at once', shape(), shape({ firstSeq: 1, lastSeq: 10, events: 10 }), 'glide'],
    ['nothing new', shape(), shape(), null],
  ] as const)('%s: %s', (_name, before, after, expected) => {
    expect(feedScroll(before, after)).toBe(expected);
  });

  it.each([
    [792, true],
    [791, false],
    [800, true],
  ])('counts a feed scrolled to %i of 800 as following: %s', (scrollTop, following) => {
    expect(isFollowing({ scrollTop, scrollHeight: 1000, clientHeight: 200 })).toBe(following);
  });

  it('glides with an ease-out cubic that ends exactly at its goal', () => {
    expect(glideAt(100, 200, 0, 180)).toBe(100);
    expect(glideAt(100, 200, 90, 180)).toBeCloseTo(187.5);
    expect(glideAt(100, 200, 180, 180)).toBe(200);
    expect(glideAt(100, 200, 500, 180)).toBe(200);
    expect(glideAt(100, 200, 10, 0)).toBe(200);
  });

  it.each([
    ['a row in the middle', 500, 40, 420],
    ['a row near the top', 30, 40, 0],
    ['a row near the bottom', 960, 40, 800],
  ])('centres %s as far as the feed allows', (_name, rowTop, rowHeight, expected) => {
    expect(centredTop(rowTop, rowHeight, { scrollTop: 0, scrollHeight: 1000, clientHeight: 200 })).toBe(expected);
  });
});
