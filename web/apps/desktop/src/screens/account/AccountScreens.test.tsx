import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import '../../../test/feature-texts';
import { renderLive } from '../../../test/live-screen';
import { renderScreen } from '../../../test/screen-harness';
import { settle, stateWith } from '../../../test/store-harness';
import { initialSession } from '../../store/slices/session';
import { Overlays } from '../overlays/Overlays';
import { AccountDeleteScreen } from './AccountDeleteScreen';
import { AccountScreen } from './AccountScreen';
import { accountStage } from './account-stage';
import { qrRows as qrMatrix } from '../../store/records/qr';

afterEach(cleanup);

const noop = () => {};
const signedIn = stateWith({
  session: { isAuthenticated: true, phase: { kind: 'content' } },
  auth: { access: 'account' },
  connection: { link: 'ready' },
});
const at = (y: number, m: number, d: number, h = 12) => new Date(y, m - 1, d, h).getTime();

describe('the account stage', () => {
  it.each([
    ['7 calendar days ahead is expiring', 'active', at(2026, 12, 26, 1), 'expiring', 7],
    ['8 calendar days ahead is active', 'active', at(2026, 12, 27, 1), 'active', 8],
    ['a trial ending later today is expiring with 0 days', 'trial', at(2026, 12, 19, 23), 'expiring', 0],
    ['an expiry in the past has lapsed', 'active', at(2026, 12, 19, 1), 'lapsed', null],
  ])('%s', (_name, standing, expiresAt, kind, days) => {
    const stage = accountStage({ ...initialSession, standing, expiresAtUnixMs: expiresAt }, at(2026, 12, 19, 12));
    expect(stage.kind).toBe(kind);
    if (days !== null) expect(stage).toMatchObject({ daysLeft: days });
  });

  it('a trial ending today says so on the pass', () => {
    const now = Date.now();
    const end = new Date(now);
    end.setHours(23, 59, 0, 0);
    renderScreen(<AccountScreen onBack={noop} openRoute={noop} />, {
      state: stateWith({
        ...signedIn,
        session: { ...signedIn.session, standing: 'trial', expiresAtUnixMs: Math.max(end.getTime(), now + 1000) },
      }),
    });
    expect(screen.getByTestId('account.pass').textContent).toContain('Ends today');
  });
});

describe('account deletion', () => {
  it('is impossible while signed out', () => {
    renderScreen(<AccountDeleteScreen onBack={noop} />, {
      state: stateWith({ session: { isAuthenticated: false }, auth: { access: 'account' } }),
    });
    expect((screen.getByTestId('accountDelete.delete') as HTMLButtonElement).disabled).toBe(true);
  });

  it('asks for a confirmation, then stops the tunnel and deletes', async () => {
    const view = renderLive(
      <>
        <AccountDeleteScreen onBack={noop} />
        <Overlays />
      </>,
      { initial: signedIn, engine: { stop: { tunnel: { state: 'stopped' } }, 'account.delete': { accepted: true } } },
    );
    fireEvent.click(screen.getByTestId('accountDelete.delete'));
    expect(screen.getByRole('dialog', { name: 'Delete the account?' })).toBeTruthy();
    expect(view.calls).toEqual([]);
    fireEvent.click(screen.getByTestId('confirmation.confirm'));
    await act(settle);
    expect(view.ops()).toEqual(expect.arrayContaining(['stop', 'account.delete']));
    expect(view.ops().indexOf('stop')).toBeLessThan(view.ops().indexOf('account.delete'));
  });

  it('a refusal for want of a fresh sign-in says to sign in again', () => {
    renderScreen(<AccountDeleteScreen onBack={noop} />, {
      state: stateWith({
        ...signedIn,
        accountDelete: { failure: { messageKey: 'common.error.forbidden', safeCode: 'E_FORBIDDEN', retryable: false } },
      }),
    });
    expect(screen.getByTestId('accountDelete.failure').textContent).toContain('Sign in again');
  });
});

describe('sign-in codes on the account route', () => {
  const codes = {
    list: {
      kind: 'loaded' as const,
      limit: 3,
      codes: [{ id: 'c1', label: 'TV', createdAtUnixMs: at(2026, 11, 1), lastUsedAtUnixMs: null, useCount: 0, revealable: true }],
    },
  };

  it('revoking a code asks first and Escape keeps it', async () => {
    const view = renderLive(
      <>
        <AccountScreen onBack={noop} openRoute={noop} />
        <Overlays />
      </>,
      {
        initial: stateWith({ ...signedIn, signInCodes: codes }),
        engine: { 'signincode.revoke': { signInCode: { id: 'c1', revokedFamilies: 1, revokedSessions: 0 } } },
      },
    );
    fireEvent.click(screen.getByTestId('account.codesFold.toggle'));
    fireEvent.click(screen.getByTestId('account.signInCode.c1.revoke'));
    act(() => {
      screen.getByRole('dialog').dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    });
    await act(settle);
    expect(view.calls).toEqual([]);
    fireEvent.click(screen.getByTestId('account.signInCode.c1.revoke'));
    fireEvent.click(screen.getByTestId('confirmation.confirm'));
    await act(settle);
    expect(view.calls).toEqual([{ op: 'signincode.revoke', params: { codeId: 'c1' } }]);
    expect(screen.queryByTestId('account.signInCode.c1')).toBeNull();
  });

  it('a label of 81 characters cannot be issued', () => {
    renderScreen(<AccountScreen onBack={noop} openRoute={noop} />, { state: stateWith({ ...signedIn, signInCodes: codes }) });
    fireEvent.click(screen.getByTestId('account.codesFold.toggle'));
    fireEvent.click(screen.getByTestId('account.signInCode.issue'));
    const field = screen.getByTestId('account.signInCode.label') as HTMLInputElement;
    expect(field.maxLength).toBe(80);
    fireEvent.change(field, { target: { value: 'x'.repeat(81) } });
    expect((screen.getByTestId('account.signInCode.issueSubmit') as HTMLButtonElement).disabled).toBe(true);
  });

  it.each([
    ['a whole 21-module matrix', 21, '1'.repeat(441), true],
    ['a matrix one module short', 21, '1'.repeat(440), false],
    ['a size that is no QR version', 22, '1'.repeat(484), false],
    ['a stray character', 21, `2${'1'.repeat(440)}`, false],
  ])('a QR matrix is drawn only when valid: %s', (_name, size, modules, drawn) => {
    expect(qrMatrix(size, modules) !== null).toBe(drawn);
  });
});
