import type { NonSecretOperation, SecretOperation } from '../services/operations';
import { HostError, toHostError } from './host-error';
import { findInternals, type InternalsHolder, type OrtavoInternals } from './internals';

export type LinkState = 'disconnected' | 'connecting' | 'ready' | 'incompatible';
export type EngineAnswer = Record<string, unknown>;
export type Unlisten = () => void;

export interface ServiceInfo {
  contractVersion: unknown;
  serviceVersion: unknown;
  serviceOs: unknown;
  role: unknown;
  seq: unknown;
}

export interface EngineEvent {
  event: string;
  seq: number;
  at?: string;
  resync?: boolean;
  [member: string]: unknown;
}

export interface UiSettingsRecord {
  [key: string]: unknown;
}

export interface AutostartState {
  supported: boolean;
  registered: boolean;
}

export interface FileChoice {
  chosen: boolean;
  fileName: string;
}

export interface TextFileChoice extends FileChoice {
  text: string;
}

export interface AttachmentChoice extends FileChoice {
  size: number;
}

export interface ProgramChoice {
  chosen: boolean;
  name: string;
  program: string;
}

export interface PowerStatus {
  pluggedIn: boolean;
  batteryPercent: number | null;
  saverOn: boolean;
  /** The renderer name of the host's GL, which the web view hides from the page; null when unknown. */
  graphicsRenderer?: string | null;
}

export interface DisplayInfo {
  scaleFactor: number;
  monitorWidth: number;
  monitorHeight: number;
}

export interface SystemProxyErrorPayload {
  code: string;
  message: string;
  stage: string;
}

export interface TrayCommandPayload {
  command: string;
  locationId: string | null;
}

export type KillSwitchOutcome = 'applied' | 'failed' | 'unavailable' | 'declined';
export type ToastOutcome = 'shown' | 'suppressed' | 'unavailable';
type Listener<T> = (handler: (payload: T) => void) => Promise<Unlisten>;
type SecretCall = (request: Record<string, unknown>) => Promise<EngineAnswer>;

/** Each secret-bearing operation's method of the adapter, with the host command it invokes. */
const SECRET_COMMANDS = {
  ownServerCredentialSave: ['ownserver_credential_save', 'ownserver.credentialSave'],
  ownServerDeploy: ['ownserver_deploy', 'ownserver.deploy'],
  ownServerErase: ['ownserver_erase', 'ownserver.erase'],
  ownServerGrantIssue: ['ownserver_grant_issue', 'ownserver.grantIssue'],
  ownServerGrantRevoke: ['ownserver_grant_revoke', 'ownserver.grantRevoke'],
  authPassword: ['auth_password', 'auth.password'],
  authSignUp: ['auth_sign_up', 'auth.signUp'],
  ownServerProbe: ['ownserver_probe', 'ownserver.probe'],
  ownServerTraffic: ['ownserver_traffic', 'ownserver.traffic'],
  proxyCredentials: ['proxy_credentials', 'proxy.credentials'],
} as const satisfies Record<string, readonly [string, SecretOperation]>;

type SecretMethods = { [Method in keyof typeof SECRET_COMMANDS]: SecretCall };
type Expect<Holds extends true> = Holds;
type WithoutMethod = Exclude<SecretOperation, (typeof SECRET_COMMANDS)[keyof typeof SECRET_COMMANDS][1]>;
// Does not compile while a secret operation of the table lacks its method here.
type _EverySecretOperationHasItsMethod = Expect<[WithoutMethod] extends [never] ? true : false>;

export interface HostAdapter extends SecretMethods {
  /** Every operation that carries no secret; the secret-bearing ones have their own methods. */
  ipcCall(op: NonSecretOperation, params?: Record<string, unknown> | null): Promise<EngineAnswer>;
  subscribeEvents(handler: (event: EngineEvent) => void): Promise<Unlisten>;
  serviceLink(): Promise<LinkState>;
  serviceHello(): Promise<ServiceInfo | null>;
  appVersion(): Promise<string>;
  windowReveal(): Promise<void>;
  supportWindowOpen(threadId: string): Promise<void>;
  supportWindowPin(pinned: boolean): Promise<void>;
  supportWindowClose(): Promise<void>;
  windowHide(): Promise<void>;
  displayInfo(): Promise<DisplayInfo>;
  quitRequest(): Promise<void>;
  quitConfirmed(): Promise<void>;
  trayUpdate(model: unknown): Promise<void>;
  settingsGet(): Promise<UiSettingsRecord>;
  settingsSet(patch: Record<string, unknown>): Promise<UiSettingsRecord>;
  autostartGet(): Promise<AutostartState>;
  autostartSet(enabled: boolean): Promise<AutostartState>;
  outboxTake(): Promise<unknown[]>;
  outboxMigrated(): Promise<void>;
  apiConfig(): Promise<{ websiteUrl: string; checkoutUrl: string }>;
  openWebsite(): Promise<void>;
  openCheckout(plan: string): Promise<void>;
  openUrl(url: string): Promise<void>;
  runningApps(): Promise<{ name: string; instances: number }[]>;
  pickProgram(): Promise<ProgramChoice>;
  appIcons(names: string[], remember: boolean): Promise<{ name: string; dataUrl: string }[]>;
  journalWrite(event: string, fields?: Record<string, string> | null): Promise<void>;
  deepLinkTake(): Promise<string | null>;
  saveFile(suggestedName: string, text: string): Promise<TextFileChoice>;
  saveAttachmentFile(fileName: string, bytes: Uint8Array): Promise<FileChoice>;
  openTextFile(): Promise<TextFileChoice>;
  openKeyFile(): Promise<TextFileChoice>;
  openAttachment(): Promise<AttachmentChoice>;
  takeAttachment(): Promise<Uint8Array>;
  powerStatus(): Promise<PowerStatus>;
  webview2Present(): Promise<boolean>;
  clipboardEphemeral(text: string): Promise<void>;
  killSwitchElevated(mode: string, allowLocalNetwork?: boolean): Promise<KillSwitchOutcome>;
  toast(category: string, title: string, body: string): Promise<ToastOutcome>;

  windowLabel(): string;
  windowMinimize(): Promise<void>;
  windowToggleMaximize(): Promise<void>;
  windowIsMaximized(): Promise<boolean>;
  /** Lets the window follow the pointer while the primary button stays pressed (a drag region's press). */
  windowStartDragging(): Promise<void>;
  /** The shell's own maximize toggle for a double click on a drag region. */
  windowInternalToggleMaximize(): Promise<void>;

  onServiceLink: Listener<LinkState>;
  onSystemProxyError: Listener<SystemProxyErrorPayload>;
  onServiceHello: Listener<ServiceInfo>;
  onQuitRequested: Listener<{ tunnelUp: boolean }>;
  onSupportWindowClosed: Listener<{ threadId: string }>;
  onTrayCommand: Listener<TrayCommandPayload>;
}

const doNothing: Unlisten = () => {};

/**
 * Builds the adapter over the shell internals found on `holder` (the page's window by default).
 * The adapter keeps no state: host presence is tested at every call.
 */
export function createHostAdapter(holder: InternalsHolder = globalThis as unknown as InternalsHolder): HostAdapter {
  const internals = (): OrtavoInternals | null => findInternals(holder);

  async function send<T>(
    command: string,
    args: Record<string, unknown> | Uint8Array | undefined,
    op: string,
    absentMessage = `нет хоста оболочки: команда ${command} не отправлена`,
    headers?: Record<string, string>,
  ): Promise<T> {
    const shell = internals();
    if (!shell) throw new HostError('E_HOST_ABSENT', absentMessage, op);
    try {
      const result = headers ? await shell.invoke(command, args, { headers }) : await shell.invoke(command, args);
      return result as T;
    } catch (rejection) {
      throw toHostError(rejection, op);
    }
  }

  const command =
    <T>(name: string, op: string = name) =>
    (): Promise<T> =>
      send<T>(name, undefined, op);

  const secretMethods = Object.fromEntries(
    Object.entries(SECRET_COMMANDS).map(([method, [name, op]]): [string, SecretCall] => [
      method,
      (request) => send<EngineAnswer>(name, { request }, op),
    ]),
  ) as SecretMethods;

  const listener =
    <T>(event: string): Listener<T> =>
    async (handler) => {
      const shell = internals();
      if (!shell) return doNothing;
      let id: number;
      try {
        id = await shell.listen(event, (payload) => handler(payload as T));
      } catch (rejection) {
        throw toHostError(rejection, event);
      }
      return () => {
        shell.unlisten(event, id).catch(() => {});
      };
    };

  return {
    ipcCall: (op, params) =>
      send<EngineAnswer>('ipc_call', { op, params: params ?? null }, op, `нет хоста оболочки: операция ${op} не отправлена`),

    async subscribeEvents(handler) {
      const shell = internals();
      if (!shell) return doNothing;
      // The host keeps its subscription until the window goes or subscribes again; ending delivery here only
      // silences this handler.
      let deliver: (message: unknown) => void = (message) => handler(message as EngineEvent);
      const onEvent = shell.channel((message) => deliver(message));
      const silence = () => {
        deliver = () => {};
      };
      try {
        await send<unknown>('subscribe_events', { onEvent }, 'subscribe');
      } catch (error) {
        silence();
        throw error;
      }
      return silence;
    },

    async serviceLink() {
      if (!internals()) return 'disconnected';
      return send<LinkState>('service_link', undefined, 'service_link');
    },
    serviceHello: command('service_hello'),

    ...secretMethods,

    appVersion: command('app_version'),
    windowReveal: command('window_reveal'),
    supportWindowOpen: (threadId) => send('support_window_open', { threadId }, 'support_window_open'),
    supportWindowPin: (pinned) => send('support_window_pin', { pinned }, 'support_window_pin'),
    supportWindowClose: command('support_window_close'),
    windowHide: command('window_hide'),
    displayInfo: command('display_info'),
    quitRequest: command('quit_request'),
    quitConfirmed: command('quit_confirmed'),
    trayUpdate: (model) => send('tray_update', { model }, 'tray_update'),
    settingsGet: command('settings_get'),
    settingsSet: (patch) => send('settings_set', { patch }, 'settings_set'),
    autostartGet: command('autostart_get'),
    autostartSet: (enabled) => send('autostart_set', { enabled }, 'autostart_set'),
    outboxTake: command('outbox_take'),
    outboxMigrated: command('outbox_migrated'),
    apiConfig: command('api_config'),
    openWebsite: command('open_website'),
    openCheckout: (plan) => send('open_checkout', { plan }, 'open_checkout'),
    openUrl: (url) => send('open_url', { url }, 'open_url'),
    runningApps: command('running_apps'),
    pickProgram: command('pick_program', 'program.pick'),
    appIcons: (names, remember) => send('app_icons', { names, remember }, 'app_icons'),
    journalWrite: (event, fields) => send('journal_write', { event, fields: fields ?? null }, 'journal_write'),

    async deepLinkTake() {
      if (!internals()) return null;
      return send<string | null>('deep_link_take', undefined, 'deep_link_take');
    },

    saveFile: (suggestedName, text) => send('save_file', { suggestedName, text }, 'file.save'),
    saveAttachmentFile: (fileName, bytes) =>
      send('save_attachment_file', bytes, 'file.save', 'file.save', {
        'x-ortavo-file-name': encodeURIComponent(fileName),
      }),
    openTextFile: command('open_text_file', 'file.open'),
    openKeyFile: command('open_key_file', 'file.open'),
    openAttachment: command('open_attachment', 'file.attach'),
    async takeAttachment() {
      const body = await send<ArrayBuffer | Uint8Array>('take_attachment', undefined, 'file.attach');
      return body instanceof Uint8Array ? body : new Uint8Array(body);
    },
    powerStatus: command('power_status'),
    webview2Present: command('webview2_present'),
    clipboardEphemeral: (text) => send('clipboard_ephemeral', { text }, 'clipboard'),
    killSwitchElevated: (mode, allowLocalNetwork) => send('killswitch_elevated', { mode, allowLocalNetwork }, 'killswitch.elevated'),
    toast: (category, title, body) => send('toast', { category, title, body }, 'toast'),

    windowLabel() {
      try {
        const label = internals()?.metadata.windowLabel;
        return typeof label === 'string' ? label : 'main';
      } catch {
        return 'main';
      }
    },
    async windowMinimize() {
      if (internals()) await send('window.minimize', undefined, 'window.minimize');
    },
    async windowToggleMaximize() {
      if (internals()) await send('window.toggle_maximize', undefined, 'window.toggleMaximize');
    },
    async windowStartDragging() {
      if (internals()) await send('window.start_dragging', undefined, 'window.startDragging');
    },
    async windowInternalToggleMaximize() {
      if (internals()) await send('window.internal_toggle_maximize', undefined, 'window.internalToggleMaximize');
    },
    async windowIsMaximized() {
      if (!internals()) return false;
      try {
        return (await send<unknown>('window.is_maximized', undefined, 'window.isMaximized')) === true;
      } catch {
        return false;
      }
    },

    onServiceLink: listener('service-link'),
    onSystemProxyError: listener('system-proxy-error'),
    onServiceHello: listener('service-hello'),
    onQuitRequested: listener('quit-requested'),
    onSupportWindowClosed: listener('support-window-closed'),
    onTrayCommand: listener('tray-command'),
  };
}
