import { useState } from 'react';
import { AdvisoryNotice, Segmented, SkeletonRows } from '../../design';
import { useTranslate } from '../../i18n';
import { useDispatch, useSelector } from '../../store/hooks';
import { isConnected } from '../../store/slices/connection';
import { currentConnectionMode } from '../../store/slices/settings';
import { configById } from '../../store/slices/split-tunnel';
import type { AppState } from '../../store/state';
import { ScreenFrame } from '../shell/ScreenFrame';
import { CloudSetView } from './CloudSetView';
import { ImportView } from './ImportView';
import { ListsTab } from './ListsTab';
import { ModeSetsView } from './ModeSetsView';
import { ModeTab, type TrafficContext } from './ModeTab';
import { RunningProgramsList } from './RunningProgramsList';
import { ScanTab } from './ScanTab';
import { SetEditor, type AddWay } from './SetEditor';
import { ShareDialog } from './ShareDialog';
import { useFailureText } from './view-kit';
import './split-tunnel.css';

type Tab = 'mode' | 'lists' | 'scan';

const selectSlice = (state: AppState) => state.splitTunnel;
const selectConnected = (state: AppState) => isConnected(state.connection);
const selectLinkReady = (state: AppState) => state.connection.link === 'ready';
const selectConnectionMode = (state: AppState) => currentConnectionMode(state.settings);
const selectSignedIn = (state: AppState) => state.session.isAuthenticated;

/** The split-tunnel route: which view shows follows the split-tunnel state. */
export function SplitTunnelScreen({ onBack }: { readonly onBack: () => void }) {
  const t = useTranslate();
  const failureText = useFailureText();
  const dispatch = useDispatch();
  const slice = useSelector(selectSlice);
  const connected = useSelector(selectConnected);
  const linkReady = useSelector(selectLinkReady);
  const connectionMode = useSelector(selectConnectionMode);
  const signedIn = useSelector(selectSignedIn);
  const [tab, setTab] = useState<Tab>('mode');
  // Kept here so that coming back from the running-programs list finds the editor as it was left.
  const [way, setWay] = useState<AddWay>('address');
  const traffic: TrafficContext = { connected, linkReady, connectionMode };
  const showLists = () => {
    if (slice.modeSets) dispatch({ type: 'splitTunnel.modeSetsClosed' });
    setTab('lists');
  };

  if (!slice.supported) {
    return (
      <ScreenFrame testId="splitTunnel" title={t('settings.splitTunnel.title')} onBack={onBack} unavailable>
        <AdvisoryNotice tone="info" title={t('settings.splitTunnel.unavailable.title')}>
          {t('settings.splitTunnel.detail')}
        </AdvisoryNotice>
      </ScreenFrame>
    );
  }
  const edited = slice.editor ? configById(slice, slice.editor.configId) : null;
  const cloudOpen = slice.editor !== null && edited?.source === 'cloud';
  if (slice.editor && !cloudOpen)
    return slice.appPicker ? <RunningProgramsList slice={slice} /> : <SetEditor slice={slice} way={way} onWayChange={setWay} />;
  if (slice.import) return <ImportView draft={slice.import} />;
  const cloudView = cloudOpen && edited ? <CloudSetView set={edited} /> : null;
  if (slice.modeSets) return <ModeSetsView slice={slice} showLists={showLists} overlay={cloudView} />;

  const back = () => {
    if (tab === 'scan' && slice.savedScans.open) dispatch({ type: 'splitTunnel.savedScanClosed' });
    else onBack();
  };
  let body: React.ReactNode;
  if (slice.phase.kind === 'loading') body = <SkeletonRows count={2} />;
  else if (slice.phase.kind === 'error') {
    const failure = slice.phase.failure;
    body = (
      <AdvisoryNotice
        tone="failure"
        title={t('settings.splitTunnel.saveFailed')}
        action={{
          testId: 'splitTunnel.retry',
          title: t('common.retry'),
          perform: () => dispatch({ type: 'splitTunnel.refreshRequested' }),
        }}
      >
        {failureText(failure)}
      </AdvisoryNotice>
    );
  } else if (tab === 'mode') body = <ModeTab slice={slice} traffic={traffic} showLists={showLists} />;
  else if (tab === 'lists') body = <ListsTab slice={slice} signedIn={signedIn} />;
  else body = <ScanTab slice={slice} connected={connected} />;
  return (
    <ScreenFrame
      testId="splitTunnel"
      title={t('settings.splitTunnel.title')}
      onBack={back}
      overlay={
        <>
          {cloudView}
          {slice.share && <ShareDialog share={slice.share} />}
        </>
      }
    >
      <Segmented
        testId="splitTunnel.tabs"
        label={t('settings.splitTunnel.title')}
        value={tab}
        onChange={setTab}
        options={[
          { value: 'mode', label: t('settings.splitTunnel.tab.mode') },
          { value: 'lists', label: t('settings.splitTunnel.tab.lists') },
          { value: 'scan', label: t('settings.splitTunnel.tab.scan') },
        ]}
      />
      {body}
    </ScreenFrame>
  );
}
