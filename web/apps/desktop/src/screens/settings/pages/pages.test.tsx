import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import '../../../../test/feature-texts';
import { renderScreen } from '../../../../test/screen-harness';
import { stateWith } from '../../../../test/store-harness';
import { initialConnection } from '../../../store/slices/connection';
import { initialSettings, type ConnectionModeStatus } from '../../../store/slices/settings';
import type { LogLine } from '../../../store/slices/logs';
import { DiagnosticsPage } from './DiagnosticsPage';
import { diagnosticsText, reportInput } from './diagnostics-report';
import { JournalPage } from './JournalPage';
import { journalGroups, shortMessage } from './journal-groups';
import { PersonalizationPage } from './PersonalizationPage';
import { PrivacyPage } from './PrivacyPage';
import { parsePort } from './privacy-model';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const back = () => {};
const ready = { ...initialConnection, link: 'ready' as const };
const modeRecord = (status: ConnectionModeStatus) => ({ ...initialSettings.connectionMode, status });
// Lazy pages are plain components here; their Suspense lives in the settings tab.
const settle = () => act(async () => {});

describe('the personalization page', () => {
  it('chooses a theme, a language (the system one resolved by the system rule) and the switches', async () => {
    const view = renderScreen(<PersonalizationPage onBack={back} />, { state: stateWith({}) });
    await settle();
    expect(screen.getByRole('heading', { name: /System theme/ })).toBeTruthy();
    fireEvent.click(screen.getByTestId('appearance.dark'));
    fireEvent.click(screen.getByRole('radio', { name: 'Русский' }));
    fireEvent.click(screen.getByRole('switch', { name: /Reduce motion/ }));
    fireEvent.click(screen.getByRole('switch', { name: /Show the totals/ }));
    expect(view.actions).toEqual([
      { type: 'settings.themeChanged', theme: 'dark' },
      { type: 'settings.localeChanged', preference: 'ru', locale: 'ru' },
      { type: 'settings.stillnessChanged', enabled: true },
      { type: 'settings.trafficFullChanged', enabled: true },
    ]);
  });

  it('reads in Russian, languages by their own names, each with a drawn flag', async () => {
    const state = stateWith({ settings: { localePreference: 'en', locale: 'ru', theme: 'light' } });
    renderScreen(<PersonalizationPage onBack={back} />, { state, locale: 'ru' });
    await settle();
    expect(screen.getByRole('heading', { name: 'Светлая тема' })).toBeTruthy();
    const group = screen.getByRole('radiogroup', { name: 'Язык' });
    expect(within(group).getByRole('radio', { name: 'English' }).getAttribute('aria-checked')).toBe('true');
    expect(group.querySelectorAll('svg.ov-flag')).toHaveLength(6);
  });
});

describe('the connection and privacy page', () => {
  const local: ConnectionModeStatus = {
    mode: 'local_proxy',
    activeMode: 'local_proxy',
    canChange: true,
    supportedModes: ['tun', 'system_proxy', 'local_proxy'],
    listenAddress: '127.0.0.1:1080',
    listenPort: 1080,
  };

  it.each([
    ['08080', true],
    ['65536', false],
    ['0', false],
    ['8o80', false],
    ['123456', false],
  ])('a port typed as %s is valid: %s', (text, valid) => {
    expect(parsePort(text) !== null).toBe(valid);
  });

  it('asks for the mode on opening; in the local-proxy mode only “off” and the port stay open', async () => {
    const state = stateWith({
      connection: ready,
      settings: { connectionMode: modeRecord(local), killSwitchSupported: true, killSwitchMode: 'off' },
    });
    const view = renderScreen(<PrivacyPage onBack={back} />, { state });
    await settle();
    expect(view.types()).toEqual(['settings.connectionModeRefreshRequested']);
    expect(screen.getByRole('radio', { name: 'Automatic' })).toHaveProperty('disabled', true);
    expect(screen.getByRole('radio', { name: 'Always on' })).toHaveProperty('disabled', true);
    expect(screen.getByRole('radio', { name: 'Off' })).toHaveProperty('disabled', false);
    expect(screen.getByRole('switch', { name: /Allow the local network/ })).toHaveProperty('disabled', true);
    fireEvent.click(screen.getByTestId('connectionMode.editPort'));
    const field = screen.getByRole('textbox', { name: 'Port' });
    fireEvent.change(field, { target: { value: '65536' } });
    expect(screen.getByText('Enter a port from 1 to 65535.')).toBeTruthy();
    expect(screen.getByTestId('connectionMode.savePort')).toHaveProperty('disabled', true);
    fireEvent.change(field, { target: { value: '08080' } });
    fireEvent.click(screen.getByTestId('connectionMode.savePort'));
    expect(view.actions.at(-1)).toEqual({ type: 'settings.connectionModeSetRequested', mode: 'local_proxy', listenPort: 8080 });
  });

  it('while connected the mode cannot change and says to disconnect first', async () => {
    const tun = { ...local, mode: 'tun', activeMode: 'tun' };
    const state = stateWith({ connection: { ...ready, reported: 'connected' }, settings: { connectionMode: modeRecord(tun) } });
    renderScreen(<PrivacyPage onBack={back} />, { state });
    await settle();
    expect(screen.getByText('Disconnect first to change the mode.')).toBeTruthy();
    expect(screen.getByRole('radio', { name: /System proxy/ })).toHaveProperty('disabled', true);
  });

  it('without a status says it is reading; an engine that cannot tell says so', async () => {
    const view = renderScreen(<PrivacyPage onBack={back} />, { state: stateWith({}) });
    await settle();
    expect(screen.getByText('Reading the connection mode…')).toBeTruthy();
    view.setState(stateWith({ settings: { connectionMode: { ...initialSettings.connectionMode, unavailable: true } } }));
    expect(screen.getByText('This service cannot tell its connection mode.')).toBeTruthy();
  });
});

describe('the diagnostics page', () => {
  it('the text of a client that never ran checks and has no traffic ends “never”, “none”, “none”', () => {
    const text = diagnosticsText(reportInput(stateWith({ settings: { appVersion: '1.2.3' } })));
    expect(text.split('\n')).toEqual([
      'Ortavo diagnostics',
      'app: 1.2.3',
      'service: unknown',
      'connection: disconnected',
      'protocol: none',
      'checked at: never',
      'checks: none',
      'traffic: none',
    ]);
  });

  it('lists checks with their codes and the sample, copies the report and runs the checks', async () => {
    const state = stateWith({
      settings: {
        appVersion: '1.2.3',
        diagnostics: {
          running: false,
          completedAtUnixMs: Date.UTC(2026, 0, 2, 3, 4, 5),
          checks: [
            { id: 'service', status: 'pass', safeCode: null },
            { id: 'controlPlane', status: 'fail', safeCode: 'E_TIMEOUT' },
          ],
        },
      },
      traffic: { history: [{ rxBytes: 10, txBytes: 20, rxBytesPerSecond: 0, txBytesPerSecond: 0, sampledAtUnixMs: Date.UTC(2026, 0, 2) }] },
    });
    const text = diagnosticsText(reportInput(state));
    expect(text).toContain(
      'checked at: 2026-01-02T03:04:05.000Z\nchecks:\n  service: pass\n  controlPlane: fail (E_TIMEOUT)\ntraffic: rx=10 tx=20\ntraffic sampled at: 2026-01-02T00:00:00.000Z',
    );
    const view = renderScreen(<DiagnosticsPage onBack={back} />, { state });
    await settle();
    expect(screen.getByText('1 of 2 passed')).toBeTruthy();
    expect(screen.getByText('Something is not working. Check your network, then copy the report for support.')).toBeTruthy();
    fireEvent.click(screen.getByTestId('diagnostics.copyReport'));
    fireEvent.click(screen.getByRole('button', { name: /Check again/ }));
    expect(view.actions).toEqual([{ type: 'settings.diagnosticsReportCopied', text }, { type: 'settings.diagnosticsRunRequested' }]);
  });
});

describe('the diagnostics summary', () => {
  it('names the protocol as the location cards do, not by its id', async () => {
    const state = stateWith({ connection: { link: 'ready', reported: 'connected', intent: null, protocolId: 'awg' } });
    renderScreen(<DiagnosticsPage onBack={back} />, { state });
    await settle();
    expect(screen.getByText('Protected · AWG 2')).toBeTruthy();
  });
});

describe('the journal page', () => {
  const line = (at: string, message: string, severity: LogLine['severity'] = 'error'): LogLine => ({
    at,
    severity,
    tab: 'service',
    message,
    protocol: null,
    route: null,
  });

  it('groups identical lines with their count and times, the most frequent first', () => {
    const lines = [
      line('2026-01-01T10:00:00Z', 'dial failed endpoint=1.2.3.4'),
      line('2026-01-01T10:05:00Z', 'dial failed endpoint=1.2.3.4'),
      line('2026-01-01T11:00:00Z', 'slow', 'warning'),
    ];
    const groups = journalGroups(lines);
    expect(groups.map((group) => [group.count, group.latest.message, group.times.map((time) => time.at)])).toEqual([
      [2, 'dial failed endpoint=1.2.3.4', ['2026-01-01T10:05:00Z', '2026-01-01T10:00:00Z']],
      [1, 'slow', ['2026-01-01T11:00:00Z']],
    ]);
    expect([shortMessage('dial failed endpoint=1.2.3.4'), shortMessage(' endpoint=x')]).toEqual(['dial failed', ' endpoint=x']);
  });

  it('shows the rows, chooses a level and a source, and opens a row', async () => {
    const lines = [
      line('2026-01-01T10:00:00Z', 'dial failed'),
      line('2026-01-01T10:05:00Z', 'dial failed'),
      line('2026-01-01T11:00:00Z', 'slow', 'warning'),
    ];
    const view = renderScreen(<JournalPage onBack={back} />, {
      state: stateWith({ logs: { phase: { kind: 'content' }, lines, visible: lines } }),
    });
    await settle();
    expect(screen.getByRole('radio', { name: 'Errors · 2' })).toBeTruthy();
    const rows = within(screen.getByTestId('journal.rows')).getAllByRole('button');
    expect(rows[0]!.textContent).toContain('×2');
    fireEvent.click(rows[0]!);
    expect(rows[0]!.getAttribute('aria-expanded')).toBe('true');
    fireEvent.click(screen.getByRole('radio', { name: 'Warnings · 1' }));
    fireEvent.click(screen.getByTestId('logs.source'));
    fireEvent.click(screen.getByRole('menuitemradio', { name: 'App' }));
    expect(view.actions).toEqual([
      { type: 'logs.levelSelected', level: 'warnings' },
      { type: 'logs.tabSelected', filter: { source: 'app', protocol: null } },
    ]);
    expect(screen.getByTestId('journal.count').textContent).toBe('3 of 3');
  });

  it.each([
    ['an empty journal', { phase: { kind: 'empty', reason: 'logs.empty' } }, 'No log entries yet.'],
    ['no matches for a source', { phase: { kind: 'content' }, filter: { source: 'app' } }, 'No lines match this choice.'],
    [
      'a service without logs',
      { phase: { kind: 'empty', reason: 'logs.protocolUnsupported' } },
      'This version of the service cannot provide logs.',
    ],
    ['an unavailable journal', { available: false, phase: { kind: 'empty', reason: 'logs.unavailable' } }, 'Logs are unavailable.'],
  ] as const)('says so for %s', async (_, logs, text) => {
    renderScreen(<JournalPage onBack={back} />, { state: stateWith({ logs: logs as never }) });
    await settle();
    expect(screen.getByText(text)).toBeTruthy();
  });

  it('retries after an error', async () => {
    const view = renderScreen(<JournalPage onBack={back} />, {
      state: stateWith({
        logs: { phase: { kind: 'error', failure: { messageKey: 'common.error.generic', safeCode: null, retryable: true } } },
      }),
    });
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    expect(view.types()).toEqual(['logs.refreshRequested']);
  });
});
