import { describe, expect, it } from 'vitest';
import { HostError } from '../host/host-error';
import { lookupText } from '../i18n';
import { errorText, isUnsupported, toAppError, type AppError } from './app-error';

const host = (code: string) => new HostError(code, 'm', 'op');

describe('toAppError', () => {
  it.each<[string, unknown, boolean, AppError]>([
    ['no host', host('E_HOST_ABSENT'), true, { messageKey: 'common.error.serviceUnreachable', safeCode: null, retryable: true }],
    ['a time-out', host('E_TIMEOUT'), false, { messageKey: 'common.error.serviceUnreachable', safeCode: null, retryable: true }],
    ['a dropped link', host('E_LINK_DROPPED'), true, { messageKey: 'common.error.serviceUnreachable', safeCode: null, retryable: true }],
    [
      'a pipe of an untrusted owner says so, not that the service is not responding',
      host('E_SERVICE_UNTRUSTED'),
      false,
      { messageKey: 'common.error.serviceUntrusted', safeCode: 'E_SERVICE_UNTRUSTED', retryable: true },
    ],
    [
      'a required update',
      host('E_UPDATE_REQUIRED'),
      true,
      { messageKey: 'common.error.updateRequired', safeCode: 'E_UPDATE_REQUIRED', retryable: false },
    ],
    [
      'a listed engine code keeps its own retry rule',
      host('E_BUSY'),
      false,
      { messageKey: 'common.error.busy', safeCode: 'E_BUSY', retryable: true },
    ],
    [
      'a listed failure reason',
      host('device_over_limit'),
      true,
      { messageKey: 'common.error.deviceOverLimit', safeCode: 'device_over_limit', retryable: false },
    ],
    [
      'bad parameters show the code',
      host('E_INVALID_PARAMS'),
      true,
      { messageKey: 'common.error.withCode', safeCode: 'E_INVALID_PARAMS', retryable: false },
    ],
    [
      'an unlisted code follows the caller',
      host('E_HOST_KEY_CHANGED'),
      false,
      { messageKey: 'common.error.withCode', safeCode: 'E_HOST_KEY_CHANGED', retryable: false },
    ],
    ['an empty code', host(''), true, { messageKey: 'common.error.generic', safeCode: null, retryable: true }],
    [
      'an inherited member name is no listed code',
      host('toString'),
      true,
      { messageKey: 'common.error.withCode', safeCode: 'toString', retryable: true },
    ],
    ['not a host error', new Error('x'), false, { messageKey: 'common.error.generic', safeCode: null, retryable: false }],
  ])('%s', (_name, error, retryable, expected) => {
    expect(toAppError(error, retryable)).toEqual(expected);
  });

  it('tells an unknown operation apart', () => {
    expect(isUnsupported(host('E_UNKNOWN_OP'))).toBe(true);
    expect(isUnsupported(host('E_BUSY'))).toBe(false);
    expect(isUnsupported({ code: 'E_UNKNOWN_OP' })).toBe(false);
  });
});

describe('errorText', () => {
  const view = {
    keys: new Set(['proxy.import.failed', 'proxy.import.reason.portOutOfRange']),
    has(key: string) {
      return this.keys.has(key);
    },
    t: (key: string) => `view:${key}`,
  };
  const error = (messageKey: string): AppError => ({ messageKey, safeCode: null, retryable: true });
  const generic = lookupText('common.error.generic', 'en');

  it.each([
    ['the code-bearing key shows the generic text', 'common.error.withCode', generic],
    ['a store-owned key is read from the catalogue, not the view', 'common.error.busy', lookupText('common.error.busy', 'en')],
    ['another key is read from the view', 'proxy.import.failed', 'view:proxy.import.failed'],
    ['a snake-case key is found in camel case', 'proxy.import.reason.port_out_of_range', 'view:proxy.import.reason.portOutOfRange'],
    ['an unknown key shows the generic text', 'proxy.nowhere', generic],
  ])('%s', (_name, key, text) => {
    expect(errorText(error(key), 'en', view)).toBe(text);
  });
});
