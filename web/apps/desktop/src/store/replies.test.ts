import { describe, expect, it } from 'vitest';
import { awaitReply, sendReply } from './replies';

describe('replies to a screen', () => {
  it('settles the waiting reply once: a second reply, or one to an unknown ticket, goes nowhere', async () => {
    const first = awaitReply<string>();
    const second = awaitReply<string>();
    expect(first.ticket).not.toBe(second.ticket);
    expect(sendReply(second.ticket, 'two')).toBe(true);
    expect(sendReply(second.ticket, 'again')).toBe(false);
    expect(sendReply(first.ticket + 1000, 'stray')).toBe(false);
    expect(sendReply(first.ticket, 'one')).toBe(true);
    await expect(second.reply).resolves.toBe('two');
    await expect(first.reply).resolves.toBe('one');
  });
});
