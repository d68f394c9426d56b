import { describe, expect, it } from 'vitest';
import { clearSecrets, dropSecret, handOverSecret, takeSecret, type SecretTicket } from './secret-channel';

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
