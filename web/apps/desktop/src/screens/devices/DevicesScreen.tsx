import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Button, Glass, Icon, IconTile, InlineError, ProgressBar, RefreshButton, Skeleton, TextField, useFieldEscape } from '../../design';
import { useI18n, useTranslate } from '../../i18n';
import { useDispatch, useSelector } from '../../store/hooks';
import type { Device } from '../../store/records/account';
import { deviceBusy, isRenamingDevice } from '../../store/slices/devices';
import type { AppState } from '../../store/state';
import { GuestInvitation, selectGuest } from '../shell/OtherTab';
import { ScreenFrame } from '../shell/ScreenFrame';
import { useErrorText } from '../shell/use-error-text';
import { deviceBay, isComputer, platformIcon, platformKey, slotStrip } from './device-bay';
import '../account/account.css';

const selectDevices = (state: AppState) => state.devices;
const selectQuota = (state: AppState) => state.session.quotaLimitBytes;

const REFRESH_LIMIT = 5;
const REFRESH_WINDOW_MS = 60_000;

function useBytes() {
  const i18n = useI18n();
  return (bytes: number) => {
    const units = ['byte', 'kilobyte', 'megabyte', 'gigabyte', 'terabyte'] as const;
    let value = bytes;
    let unit = 0;
    while (value >= 1024 && unit < units.length - 1) {
      value /= 1024;
      unit++;
    }
    return new Intl.NumberFormat(i18n.locale, { style: 'unit', unit: units[unit], maximumFractionDigits: unit === 0 ? 0 : 1 }).format(
      value,
    );
  };
}

/** The devices tab and settings route: the plan's slots, the devices in them, renaming and revoking. */
export function DevicesScreen({ onBack }: { readonly onBack?: () => void }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const guest = useSelector(selectGuest);
  const slice = useSelector(selectDevices);
  const [chosen, setChosen] = useState<string | null>(null);
  const presses = useRef<number[]>([]);
  const words = useErrorText();

  const frame = (body: ReactNode) => (
    <ScreenFrame testId="devices" title={t('devices.title')} onBack={onBack}>
      {body}
    </ScreenFrame>
  );
  if (guest) return frame(<GuestInvitation surface="Devices" onSignIn={() => dispatch({ type: 'auth.signInPresented' })} />);

  const bay = deviceBay(slice);
  if (slice.phase.kind === 'loading' && bay.devices.length === 0) {
    return frame(<Skeleton height={260} />);
  }
  const selected = bay.devices.find((device) => device.id === chosen) ?? bay.devices[0] ?? null;
  const refresh = () => {
    const now = Date.now();
    presses.current = [...presses.current.filter((at) => now - at < REFRESH_WINDOW_MS), now];
    dispatch({ type: 'devices.refreshRequested' });
  };
  const limitedUntil =
    presses.current.length >= REFRESH_LIMIT ? presses.current[presses.current.length - REFRESH_LIMIT]! + REFRESH_WINDOW_MS : null;
  const slotsToFree = slice.slotsToFree ?? 0;

  return frame(
    <div className="scene-page ov-devices">
      {slice.phase.kind === 'error' && (
        <InlineError testId="devices.error">
          <strong>{t('devices.title')}</strong> {words(slice.phase.failure)}{' '}
          <Button testId="devices.retry" tier="tertiary" onClick={() => dispatch({ type: 'devices.refreshRequested' })}>
            {t('common.retry')}
          </Button>
        </InlineError>
      )}
      <Glass as="section" className="ov-devices__bay" radius={20} data-full={bay.headline === 'full' ? 'true' : undefined}>
        <div className="ov-devices__bay-head">
          <div>
            <p className="ov-devices__eyebrow">{t('devices.slots.title')}</p>
            <h2 className="ov-devices__headline" data-testid="devices.headline">
              {bay.headline === 'full'
                ? t('devices.slots.full')
                : bay.headline === 'count'
                  ? t('devices.count', { count: bay.devices.length })
                  : t('devices.freeSlots', { count: bay.free })}
            </h2>
            {bay.limit !== null && (
              <p className="ov-devices__occupied">
                {t('devices.slots.occupied', { p1: String(bay.devices.length), p2: String(bay.limit) })}
              </p>
            )}
          </div>
          <RefreshButton testId="devices.refresh" onRefresh={refresh} limitedUntil={limitedUntil} label={t('common.refresh')} />
        </div>
        <ol className="ov-devices__strip" aria-hidden="true">
          {slotStrip(bay, selected?.id ?? null).map((slot) => (
            <li key={slot.key} className="ov-devices__slot" data-state={slot.state}>
              <Icon name={slot.icon} size={22} />
            </li>
          ))}
        </ol>
        <div className="ov-devices__keys" role="group" aria-label={t('devices.title')}>
          {bay.devices.map((device) => (
            <button
              key={device.id}
              type="button"
              className="ov-devices__key"
              data-testid={`devices.key.${device.id}`}
              aria-pressed={device.id === selected?.id}
              onClick={() => setChosen(device.id)}
            >
              {deviceLabel(device, slice.currentDeviceId, t)}
            </button>
          ))}
          {bay.free > 1 ? (
            <span className="ov-devices__key" data-vacant="true">
              {t('devices.freeSlots', { count: bay.free })}
            </span>
          ) : (
            Array.from({ length: bay.free }, (_, index) => (
              <span key={index} className="ov-devices__key" data-vacant="true">
                {t('devices.slots.vacant')}
              </span>
            ))
          )}
        </div>
        {slotsToFree > 0 && (
          <p className="ov-devices__release">{t('devices.slots.releaseHint', { p1: t('devices.count', { count: slotsToFree }) })}</p>
        )}
      </Glass>
      {selected ? (
        <DeviceCard device={selected} current={isCurrent(selected, slice.currentDeviceId)} />
      ) : (
        <Glass as="section" className="ov-devices__card" radius={20}>
          <h2>{t('devices.empty')}</h2>
          <p>{t('devices.emptyDetail')}</p>
        </Glass>
      )}
    </div>,
  );
}

const isCurrent = (device: Device, currentId: string | null) => (currentId !== null ? device.id === currentId : device.isCurrent);

function deviceLabel(device: Device, currentId: string | null, t: (key: string) => string) {
  if (isCurrent(device, currentId)) return isComputer(device.platform) ? t('devices.thisComputer') : t('devices.current');
  return device.name;
}

function DeviceCard({ device, current }: { readonly device: Device; readonly current: boolean }) {
  const t = useTranslate();
  const i18n = useI18n();
  const dispatch = useDispatch();
  const slice = useSelector(selectDevices);
  const quota = useSelector(selectQuota);
  const bytes = useBytes();
  const editing = slice.renamingDeviceId === device.id;
  const busy = deviceBusy(slice, device.id);
  const revoking = slice.revokeInFlight.includes(device.id);
  const platform = platformKey(device.platform);
  const lastSeen =
    device.lastSeenUnixMs === null
      ? t('devices.neverConnected')
      : new Intl.DateTimeFormat(i18n.locale, { day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' }).format(
          device.lastSeenUnixMs,
        );
  return (
    <Glass as="section" className="ov-devices__card" radius={20} data-testid={`devices.card.${device.id}`}>
      <div className="ov-devices__card-head">
        <IconTile icon={platformIcon(device.platform)} tone={current ? 'accent' : 'neutral'} />
        <div>
          <h2 className="ov-devices__name">{device.name}</h2>
          <p className="ov-devices__platform">
            {platform ? t(platform) : device.platform}
            {current && <> · {t('devices.current')}</>}
          </p>
        </div>
      </div>
      <dl className="ov-devices__facts">
        <div>
          <dt>{t('devices.trafficPeriod')}</dt>
          <dd>{device.trafficUsedBytes === null ? t('devices.trafficNoData') : bytes(device.trafficUsedBytes)}</dd>
          <dd className="ov-devices__caption">
            {device.trafficUsedBytes === null ? t('devices.trafficUnreportedWindows') : t('devices.traffic.caption')}
          </dd>
        </div>
        {device.trafficUsedBytes !== null && quota !== null && quota > 0 && (
          <div>
            <dt>{t('devices.accountQuotaShare')}</dt>
            <dd>
              <ProgressBar fraction={Math.min(1, device.trafficUsedBytes / quota)} label={t('devices.accountQuotaShare')} />
            </dd>
          </div>
        )}
        <div>
          <dt>{t('devices.lastConnection')}</dt>
          <dd>{lastSeen}</dd>
        </div>
      </dl>
      {editing ? (
        <RenameForm device={device} />
      ) : (
        <div className="ov-devices__actions">
          <Button
            testId={`devices.rename.${device.id}`}
            tier="secondary"
            icon="rectangle.and.pencil.and.ellipsis"
            disabled={busy}
            onClick={() => dispatch({ type: 'devices.renameStarted', deviceId: device.id })}
          >
            {t('devices.rename')}
          </Button>
          {!revoking && (
            <Button
              testId={`devices.revoke.${device.id}`}
              tier="tertiary"
              emphasis="danger"
              disabled={busy || isRenamingDevice(slice, device.id)}
              onClick={() => dispatch({ type: 'devices.revokeRequested', deviceId: device.id })}
            >
              {t('devices.revoke')}
            </Button>
          )}
        </div>
      )}
    </Glass>
  );
}

function RenameForm({ device }: { readonly device: Device }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const slice = useSelector(selectDevices);
  const [name, setName] = useState(device.name);
  const field = useFieldEscape<HTMLDivElement>(() => dispatch({ type: 'devices.renameCancelled' }));
  useEffect(() => {
    field.current?.querySelector('input')?.focus();
  }, [field]);
  const blocked = name.trim() === '' || deviceBusy(slice, device.id);
  const submit = () => {
    if (!blocked) dispatch({ type: 'devices.renameSubmitted', deviceId: device.id, name });
  };
  return (
    <div ref={field} className="ov-devices__rename">
      <TextField
        testId="devices.rename.field"
        label={t('devices.rename')}
        value={name}
        maxLength={80}
        placeholder={t('devices.rename.placeholder')}
        onChange={setName}
        onSubmit={submit}
      />
      <div className="ov-devices__actions">
        <Button testId="devices.rename.cancel" tier="secondary" onClick={() => dispatch({ type: 'devices.renameCancelled' })}>
          {t('common.cancel')}
        </Button>
        <Button testId="devices.rename.save" disabled={blocked} onClick={submit}>
          {t('common.save')}
        </Button>
      </div>
    </div>
  );
}
