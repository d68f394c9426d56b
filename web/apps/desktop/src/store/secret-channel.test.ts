import { describe, expect, it } from 'vitest';
import { awaitReply, clearSecrets, dropSecret, handOverSecret, sendReply, takeSecret, type SecretTicket } from './secret-channel';

describe('the secret channel', () => {
  it('hands each secret out once, under its own ticket, and the ticket does not hold the secret', () => {
    const first = handOverSecret('hunter2');
    const second = handOverSecret({ secret: 'key', passphrase: 'words' });
    expect(first).not.toBe(second);
    expect(first).not.toContain('hunter2');
    expect(takeSecret(second)).toEqual({ secret: 'key', passphrase: 'words' });
    expect(takeSecret(first)).toBe('hunter2');
    expect(takeSecret(first)).toBeNull();
    expect(takeSecret(second)).toBeNull();
  });

  it.each([
    ['dropped alone', (ticket: SecretTicket<string>) => dropSecret(ticket), 'kept'],
    ['cleared with the store', () => clearSecrets(), null],
    ['cleared as the page goes', () => void globalThis.dispatchEvent(new Event('pagehide')), null],
  ])('a secret %s is gone', (_name, forget, otherAfter) => {
    const ticket = handOverSecret('hunter2');
    const other = handOverSecret('kept');
    forget(ticket);
    expect(takeSecret(ticket)).toBeNull();
    expect(takeSecret(other)).toBe(otherAfter);
  });

  it('an empty secret is still handed out once', () => {
    const ticket = handOverSecret('');
    expect(takeSecret(ticket)).toBe('');
    expect(takeSecret(ticket)).toBeNull();
  });
});

describe('replies to a screen', () => {
  it('settles the waiting reply once: a second reply, or one to an unknown ticket, goes nowhere', async () => {
    const first = awaitReply<string>();
    const second = awaitReply<string>();
    expect(first.ticket).not.toBe(second.ticket);
    expect(sendReply(second.ticket, 'two')).toBe(true);
    expect(sendReply(second.ticket, 'again')).toBe(false);
    expect(sendReply('secret-unknown' as SecretTicket<string>, 'stray')).toBe(false);
    expect(sendReply(first.ticket, 'one')).toBe(true);
    await expect(second.reply).resolves.toBe('two');
    await expect(first.reply).resolves.toBe('one');
  });

  it('keeps the two directions apart: a reply cannot take a secret, nor a take settle a reply', async () => {
    const secret = handOverSecret('hunter2');
    const waiting = awaitReply<string>();
    expect(sendReply(secret, 'stray')).toBe(false);
    expect(takeSecret(waiting.ticket)).toBeNull();
    expect(takeSecret(secret)).toBe('hunter2');
    expect(sendReply(waiting.ticket, 'answer')).toBe(true);
    await expect(waiting.reply).resolves.toBe('answer');
  });
});
