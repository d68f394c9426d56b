import { useEffect, useRef } from 'react';
import { AdvisoryNotice, Icon, InlineError, SkeletonRows, useViewEscape } from '../../design';
import { useTranslate } from '../../i18n';
import { useDispatch } from '../../store/hooks';
import type { SplitTunnelSlice } from '../../store/slices/split-tunnel';
import { ScreenFrame } from '../shell/ScreenFrame';
import { useProgramIcons } from './program-icons';
import { PickNoticeLine } from './SetEditor';
import { useFailureText } from './view-kit';

/** The running programs to add to the set being edited, with a search and the file way below. */
export function RunningProgramsList({ slice }: { readonly slice: SplitTunnelSlice }) {
  const t = useTranslate();
  const failureText = useFailureText();
  const dispatch = useDispatch();
  const picker = slice.appPicker!;
  const search = useRef<HTMLInputElement>(null);
  useEffect(() => search.current?.focus(), []);
  const filter = picker.filter.trim().toLowerCase();
  const shown = picker.apps.filter((app) => app.name.toLowerCase().includes(filter));
  const iconOf = useProgramIcons(shown.map((app) => app.name));
  const inSet = new Set((slice.editor?.matchers ?? []).filter((m) => m.kind === 'app').map((m) => m.value.toLowerCase()));
  const close = () => dispatch({ type: 'splitTunnel.appPickerDismissed' });
  useViewEscape(close);
  return (
    <>
      <ScreenFrame testId="splitTunnel.picker" title={t('rules.pickProgram')} onBack={close}>
        {!slice.appMatchingSupported && <AdvisoryNotice tone="warning">{t('splitTunnel.apps.unsupported')}</AdvisoryNotice>}
        <section className="ov-split-card" aria-labelledby="splitTunnel.picker.title">
          <h3 id="splitTunnel.picker.title">
            {t('splitTunnel.apps.title')} · {shown.length}
          </h3>
          <input
            ref={search}
            type="search"
            className="ov-form-field__input ov-split-search"
            data-testid="splitTunnel.picker.search"
            aria-label={t('rules.searchProgram')}
            placeholder={t('rules.searchProgram')}
            value={picker.filter}
            onChange={(event) => dispatch({ type: 'splitTunnel.appPickerFilterChanged', filter: event.currentTarget.value })}
          />
          {picker.loading ? (
            <SkeletonRows count={3} />
          ) : picker.error ? (
            <InlineError testId="splitTunnel.picker.error">{failureText(picker.error)}</InlineError>
          ) : shown.length === 0 ? (
            <p className="ov-split-empty">{t('splitTunnel.apps.empty')}</p>
          ) : (
            <ul className="ov-split-apps">
              {shown.map((app) => {
                const present = inSet.has(app.name.toLowerCase());
                const icon = iconOf(app.name);
                return (
                  <li key={app.name}>
                    <button
                      type="button"
                      className="ov-split-app"
                      data-testid={`splitTunnel.picker.app.${app.name}`}
                      disabled={present}
                      onClick={() => dispatch({ type: 'splitTunnel.appPicked', name: app.name })}
                    >
                      {icon ? (
                        <img className="ov-split-rule__icon" src={icon} alt="" width={28} height={28} />
                      ) : (
                        <Icon name="app.badge" className="ov-split-rule__glyph" />
                      )}
                      <span className="ov-split-app__text">
                        <span className="ov-split-app__title">{app.title ?? app.name}</span>
                        {app.title && app.title !== app.name && <span className="ov-split-app__detail">{app.name}</span>}
                        <span className="ov-split-app__detail">{t('splitTunnel.apps.instances', { p1: app.instances })}</span>
                      </span>
                      <span className="ov-split-app__mark">
                        {present ? (
                          t('splitTunnel.apps.inSetWindows')
                        ) : (
                          <>
                            <Icon name="plus" /> {t('splitTunnel.editor.addWindows')}
                          </>
                        )}
                      </span>
                    </button>
                  </li>
                );
              })}
            </ul>
          )}
        </section>
        <section className="ov-split-card">
          <button
            type="button"
            className="ov-split-way"
            data-testid="splitTunnel.picker.fromFile"
            disabled={!slice.appMatchingSupported}
            onClick={() => dispatch({ type: 'splitTunnel.programFileRequested' })}
          >
            <Icon name="folder" />
            <span className="ov-split-way__title">{t('splitTunnel.apps.notListedWindows')}</span>
          </button>
          <PickNoticeLine notice={slice.editor?.pickNotice} />
          <p className="ov-split-note">{t('splitTunnel.apps.hint')}</p>
        </section>
      </ScreenFrame>
    </>
  );
}
