import { useRef, useState } from 'react';
import { Button, Icon, Menu, RefreshButton, SkeletonRows, type MenuItem } from '../../../design';
import { useI18n, useTranslate } from '../../../i18n';
import { errorText } from '../../../store/app-error';
import { useDispatch, useSelector } from '../../../store/hooks';
import type { LogsSlice, LogTab, Severity } from '../../../store/slices/logs';
import type { AppState } from '../../../store/state';
import { SceneCard, SceneEmpty, SceneStats } from '../../scene/scene';
import { useLimitedRefresh } from '../../shell/limited-refresh';
import { ScreenFrame } from '../../shell/ScreenFrame';
import './pages.css';
import { clockTime, journalGroups, shortMessage, type JournalGroup } from './journal-groups';

const selectLogs = (state: AppState) => state.logs;

const SOURCES: readonly { source: 'all' | LogTab; label: string; icon: string }[] = [
  { source: 'all', label: 'logs.allSources', icon: 'square.stack' },
  { source: 'service', label: 'logs.tab.service', icon: 'server.rack' },
  { source: 'enginePacket', label: 'logs.tab.enginePacket', icon: 'network' },
  { source: 'engineStream', label: 'logs.tab.engineStream', icon: 'arrow.triangle.branch' },
  { source: 'app', label: 'logs.tab.app', icon: 'desktopcomputer' },
];
const SEVERITY_ICONS: Readonly<Record<Severity, string>> = {
  warning: 'exclamationmark.triangle',
  error: 'xmark.circle',
  info: 'info.circle',
  debug: 'text.alignleft',
};
const SOURCE_NAMES: Readonly<Record<LogTab, string>> = {
  service: 'logs.tab.service',
  enginePacket: 'logs.tab.enginePacket',
  engineStream: 'logs.tab.engineStream',
  app: 'logs.tab.app',
};

function counts(logs: LogsSlice) {
  const counted = logs.showDebug ? logs.lines : logs.lines.filter((line) => line.severity !== 'debug');
  return {
    all: counted.length,
    errors: counted.filter((line) => line.severity === 'error').length,
    warnings: counted.filter((line) => line.severity === 'warning').length,
  };
}

function GroupRow({ group, open, onToggle }: { readonly group: JournalGroup; readonly open: boolean; readonly onToggle: () => void }) {
  const t = useTranslate();
  const { locale } = useI18n();
  const line = group.latest;
  const where = line.protocol ?? t(SOURCE_NAMES[line.tab]);
  return (
    <li className="ov-journal__row" data-severity={line.severity}>
      <button type="button" className="ov-journal__head" aria-expanded={open} onClick={onToggle}>
        <span className="ov-journal__sign" title={t(`logs.level.${line.severity}`)}>
          <Icon name={SEVERITY_ICONS[line.severity]} label={t(`logs.level.${line.severity}`)} size={16} />
        </span>
        <span className="ov-journal__message">{shortMessage(line.message)}</span>
        <span className="ov-journal__meta">
          <span className="ov-text-mono">{clockTime(line.at, locale)}</span> · {where}
        </span>
        {group.count > 1 && <span className="ov-journal__count">×{group.count}</span>}
      </button>
      {open && (
        <div className="ov-journal__detail">
          <div className="ov-journal__facts">
            {[t(`logs.level.${line.severity}`), t(SOURCE_NAMES[line.tab]), line.protocol].filter(Boolean).join(' · ')}
          </div>
          <p className="ov-journal__full">{line.message}</p>
          <ul className="ov-journal__times">
            {group.times.map((time) => (
              <li key={time.at} className="ov-text-mono">
                {clockTime(time.at, locale)}
                {time.count > 1 ? ` ×${time.count}` : ''}
              </li>
            ))}
          </ul>
        </div>
      )}
    </li>
  );
}

export function JournalPage({ onBack, now = Date.now }: { readonly onBack: () => void; readonly now?: () => number }) {
  const t = useTranslate();
  const i18n = useI18n();
  const dispatch = useDispatch();
  const logs = useSelector(selectLogs);
  const { limitedUntil, press } = useLimitedRefresh(now);
  const [menu, setMenu] = useState<'actions' | 'source' | null>(null);
  const [about, setAbout] = useState(false);
  const [openRow, setOpenRow] = useState<string | null>(null);
  const actionsButton = useRef<HTMLButtonElement>(null);
  const sourceButton = useRef<HTMLButtonElement>(null);
  const total = counts(logs);
  const groups = journalGroups(logs.visible);
  const source = SOURCES.find((option) => option.source === logs.filter.source) ?? SOURCES[0]!;
  const sourceLabel = logs.filter.protocol ?? t(source.label);
  const actionItems: MenuItem[] = [
    {
      kind: 'checkbox',
      id: 'debug',
      label: t('logs.showDebug'),
      checked: logs.showDebug,
      onSelect: () => dispatch({ type: 'logs.debugToggled', show: !logs.showDebug }),
    },
    {
      kind: 'command',
      id: 'copy',
      label: t('logs.copy'),
      disabled: logs.visible.length === 0 || logs.busy,
      onSelect: () => dispatch({ type: 'logs.copyRequested' }),
    },
    {
      kind: 'command',
      id: 'save',
      label: t('logs.save'),
      disabled: logs.visible.length === 0 || logs.busy,
      onSelect: () => dispatch({ type: 'logs.saveRequested' }),
    },
    {
      kind: 'command',
      id: 'clear',
      label: t('logs.clear'),
      disabled: logs.lines.length === 0 || logs.busy,
      onSelect: () => dispatch({ type: 'logs.clearRequested' }),
    },
    { kind: 'command', id: 'about', label: t('logs.about'), onSelect: () => setAbout(true) },
  ];
  const sourceItems: MenuItem[] = SOURCES.map((option) => ({
    kind: 'radio',
    id: option.source,
    label: t(option.label),
    icon: option.icon,
    checked: option.source === logs.filter.source && !logs.filter.protocol,
    onSelect: () => dispatch({ type: 'logs.tabSelected', filter: { source: option.source, protocol: null } }),
  }));
  const phase = logs.phase;
  const emptyText =
    phase.kind === 'empty' && phase.reason === 'logs.protocolUnsupported'
      ? 'logs.protocolUnsupported'
      : logs.lines.length > 0 || logs.filter.source !== 'all'
        ? 'logs.noMatches'
        : 'logs.empty';
  let body;
  if (phase.kind === 'error') {
    body = (
      <SceneEmpty icon="exclamationmark.triangle" tone="danger" title={errorText(phase.failure, i18n.locale, i18n)} testId="journal.error">
        <Button testId="journal.retry" tier="secondary" onClick={() => dispatch({ type: 'logs.refreshRequested' })}>
          {t('common.retry')}
        </Button>
      </SceneEmpty>
    );
  } else if (!logs.available) {
    body = <SceneEmpty icon="doc.text.magnifyingglass" title={t('logs.unavailable')} testId="journal.unavailable" />;
  } else if (phase.kind === 'loading') {
    body = (
      <div role="status" aria-label={t('common.loading')}>
        <SkeletonRows count={5} />
      </div>
    );
  } else if (groups.length === 0) {
    body = <SceneEmpty icon="doc.text.magnifyingglass" title={t(emptyText)} testId="journal.empty" />;
  } else {
    body = (
      <SceneCard haze={false} className="ov-journal">
        <h2 className="ov-settings-page__label">{t('logs.byFrequency')}</h2>
        <ul className="ov-journal__rows" data-testid="journal.rows">
          {groups.map((group) => (
            <GroupRow
              key={group.key}
              group={group}
              open={openRow === group.key}
              onToggle={() => setOpenRow(openRow === group.key ? null : group.key)}
            />
          ))}
        </ul>
      </SceneCard>
    );
  }
  return (
    <ScreenFrame testId="settings.journal" title={t('logs.title')} subtitle={about ? t('logs.subtitle') : undefined} onBack={onBack}>
      <div className="ov-settings-page">
        <SceneCard className="ov-journal__summary">
          <div className="ov-journal__summary-head">
            <h2 className="ov-settings-page__label">{t('logs.summary')}</h2>
            <RefreshButton
              testId="logs.refresh"
              label={t('logs.refresh')}
              limitedUntil={limitedUntil}
              now={now}
              onRefresh={() => press(() => dispatch({ type: 'logs.refreshRequested' }))}
            />
            <button
              ref={actionsButton}
              type="button"
              className="scene-icon-button"
              aria-label={t('logs.actions')}
              aria-haspopup="menu"
              aria-expanded={menu === 'actions'}
              data-testid="logs.actions"
              onClick={() => setMenu('actions')}
            >
              <Icon name="ellipsis" size={17} />
            </button>
          </div>
          <SceneStats
            testId="journal.level"
            label={t('journal.level')}
            locale={i18n.locale}
            selected={logs.level}
            onSelect={(level) => dispatch({ type: 'logs.levelSelected', level })}
            items={[
              { value: 'all', count: total.all, label: t('logs.total') },
              { value: 'errors', count: total.errors, label: t('journal.level.errors'), tone: 'danger' },
              { value: 'warnings', count: total.warnings, label: t('logs.warnings'), tone: 'warning' },
            ]}
          />
          <button
            ref={sourceButton}
            type="button"
            className="ov-journal__source"
            aria-haspopup="menu"
            aria-expanded={menu === 'source'}
            data-testid="logs.source"
            onClick={() => setMenu('source')}
          >
            <Icon name={source.icon} size={16} />
            <span>
              {t('logs.source')}: {sourceLabel}
            </span>
            <Icon name="chevron.down" size={14} />
          </button>
        </SceneCard>
        {body}
        <p className="ov-settings-page__hint" data-testid="journal.count">
          {t('journal.count', { p1: logs.visible.length, p2: logs.lines.length })}
          {logs.truncated && ` ${t('logs.truncated')}`}
        </p>
      </div>
      <Menu
        testId="logs.actions.menu"
        label={t('logs.actions')}
        open={menu === 'actions'}
        anchor={actionsButton}
        items={actionItems}
        onClose={() => setMenu(null)}
      />
      <Menu
        testId="logs.source.menu"
        label={t('logs.source')}
        open={menu === 'source'}
        anchor={sourceButton}
        items={sourceItems}
        onClose={() => setMenu(null)}
      />
    </ScreenFrame>
  );
}
