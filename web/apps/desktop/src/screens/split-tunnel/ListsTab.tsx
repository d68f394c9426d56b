import { useState } from 'react';
import { AccentPlate, AdvisoryNotice, Button, Icon, RefreshButton, Segmented } from '../../design';
import { useI18n, useTranslate } from '../../i18n';
import { useDispatch } from '../../store/hooks';
import type { SplitConfig } from '../../store/records/split-tunnel';
import { toggleBusy, type SplitTunnelSlice } from '../../store/slices/split-tunnel';

/** One set: open, name and count, share and delete for own sets, and its switch. */
export function SetRow({
  set,
  slice,
  accent,
  toggle,
}: {
  readonly set: SplitConfig;
  readonly slice: SplitTunnelSlice;
  readonly accent?: boolean;
  /** The switch, when it is not the set's own enable switch. */
  readonly toggle?: { readonly label: string; readonly checked: boolean; readonly disabled: boolean; readonly onChange: () => void };
}) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const busy = toggleBusy(slice, set.id);
  const own = set.source === 'local';
  const detail = set.withdrawn
    ? t('settings.splitTunnel.cloud.setReadOnly')
    : t('settings.splitTunnel.ruleCount', { count: set.matcherCount });
  // A withdrawn set can still be switched off, never on again.
  const sw = toggle ?? {
    label: set.name,
    checked: set.enabled,
    disabled: busy || (set.withdrawn && !set.enabled),
    onChange: () => dispatch({ type: 'splitTunnel.configToggled', configId: set.id }),
  };
  return (
    <li className="ov-split-set" data-accent={accent ? 'true' : undefined} data-testid={`splitTunnel.set.${set.id}`}>
      <button
        type="button"
        className="ov-split-set__open"
        title={t('settings.splitTunnel.cloud.setOpen')}
        data-testid={`splitTunnel.set.${set.id}.open`}
        disabled={own && busy}
        onClick={() => dispatch({ type: 'splitTunnel.editorOpened', configId: set.id })}
      >
        <Icon name={own ? 'folder' : 'globe'} />
        <span className="ov-split-set__text">
          <span className="ov-split-set__name">{set.name}</span>
          <span className="ov-split-set__detail">{detail}</span>
        </span>
      </button>
      {own && slice.shareSupported && !toggle && (
        <button
          type="button"
          className="ov-split-icon-button"
          aria-label={`${t('settings.splitTunnel.share.button')}: ${set.name}`}
          data-testid={`splitTunnel.set.${set.id}.share`}
          disabled={busy}
          onClick={() => dispatch({ type: 'splitTunnel.shareRequested', configId: set.id })}
        >
          <Icon name="square.and.arrow.up" />
        </button>
      )}
      {own && !toggle && (
        <button
          type="button"
          className="ov-split-icon-button"
          aria-label={`${t('settings.splitTunnel.local.delete')}: ${set.name}`}
          data-testid={`splitTunnel.set.${set.id}.delete`}
          disabled={busy}
          onClick={() => dispatch({ type: 'splitTunnel.deleteRequested', configId: set.id })}
        >
          <Icon name="trash" />
        </button>
      )}
      <input
        type="checkbox"
        role="switch"
        className="ov-toggle-row__switch"
        aria-label={sw.label}
        aria-checked={sw.checked}
        checked={sw.checked}
        disabled={sw.disabled}
        data-testid={`splitTunnel.set.${set.id}.switch`}
        onChange={sw.onChange}
      />
    </li>
  );
}

/** The library: own sets and the service's ready-made ones. */
export function ListsTab({ slice, signedIn }: { readonly slice: SplitTunnelSlice; readonly signedIn: boolean }) {
  const t = useTranslate();
  const i18n = useI18n();
  const dispatch = useDispatch();
  const [source, setSource] = useState<'local' | 'cloud'>('local');
  const own = slice.configs.filter((c) => c.source === 'local');
  const cloud = slice.configs.filter((c) => c.source === 'cloud');
  const fetched = slice.catalogFetchedAt ? new Date(slice.catalogFetchedAt) : null;
  return (
    <div className="ov-split-tab" data-testid="splitTunnel.lists">
      <AccentPlate>
        <div className="ov-split-hero">
          <span className="ov-split-hero__eyebrow">{t('rules.personal')}</span>
          <span className="ov-split-hero__title ov-text-headline">{t('rules.buildSet')}</span>
          <span className="ov-split-hero__detail">{t('rules.heroDetail')}</span>
          <Button
            testId="splitTunnel.create"
            icon="plus"
            onClick={() => {
              setSource('local');
              dispatch({ type: 'splitTunnel.createRequested' });
            }}
          >
            {t('settings.splitTunnel.local.create')}
          </Button>
        </div>
      </AccentPlate>
      <div className="ov-split-heading">
        <h2 className="ov-text-headline">{t('rules.library')}</h2>
        {slice.shareSupported && (
          <Button
            testId="splitTunnel.import"
            tier="tertiary"
            emphasis="accent"
            icon="square.and.arrow.down"
            onClick={() => dispatch({ type: 'splitTunnel.importOpened', text: null })}
          >
            {t('settings.splitTunnel.import.button')}
          </Button>
        )}
      </div>
      <Segmented
        testId="splitTunnel.source"
        label={t('rules.library')}
        value={source}
        onChange={setSource}
        options={[
          { value: 'local', label: t('rules.mine') },
          { value: 'cloud', label: t('rules.ready') },
        ]}
      />
      {source === 'local' ? (
        own.length === 0 ? (
          <p className="ov-split-empty">{t('rules.localOnly')}</p>
        ) : (
          <ul className="ov-split-sets" aria-label={t('rules.mine')}>
            {own.map((set) => (
              <SetRow key={set.id} set={set} slice={slice} />
            ))}
          </ul>
        )
      ) : (
        <section className="ov-split-cloud" aria-labelledby="splitTunnel.cloud.title">
          <div className="ov-split-heading">
            <h3 id="splitTunnel.cloud.title">{t('settings.splitTunnel.cloud.section')}</h3>
            <RefreshButton
              testId="splitTunnel.cloud.refresh"
              label={t('common.refresh')}
              onRefresh={() => dispatch({ type: 'splitTunnel.refreshRequested' })}
            />
          </div>
          {cloud.length === 0 ? (
            <p className="ov-split-empty">
              {signedIn && !slice.catalogFetchedAt
                ? t('settings.splitTunnel.cloud.pendingWindows')
                : t('settings.splitTunnel.cloud.absent')}
            </p>
          ) : (
            <ul className="ov-split-sets" aria-label={t('rules.ready')}>
              {cloud.map((set) => (
                <SetRow key={set.id} set={set} slice={slice} />
              ))}
            </ul>
          )}
          {slice.catalogStale && (
            <AdvisoryNotice
              tone="warning"
              action={{
                testId: 'splitTunnel.cloud.staleRefresh',
                title: t('common.refresh'),
                perform: () => dispatch({ type: 'splitTunnel.refreshRequested' }),
              }}
            >
              {t('settings.splitTunnel.cloud.offline', {
                p1: fetched && Number.isFinite(fetched.getTime()) ? fetched.toLocaleDateString(i18n.locale, { dateStyle: 'short' }) : '—',
              })}
            </AdvisoryNotice>
          )}
        </section>
      )}
    </div>
  );
}
