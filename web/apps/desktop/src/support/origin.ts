// The one support host the client is built with. Addresses handed out by the engine come from outside: the
// chat socket, the upload targets and the download links are used only when they point at this host.

export interface SupportHost {
  /** Host name, lower case, without port. */
  readonly name: string;
  /** The port as written in the build setting; empty for the scheme's default. */
  readonly port: string;
  /** A stand-in build: the loopback stand-in listens on a port of its own choosing. */
  readonly anyPort: boolean;
}

export function parseSupportHost(setting: string, anyPort: boolean): SupportHost {
  const [name = '', port = ''] = setting.toLowerCase().split(':');
  return { name, port: port === '443' ? '' : port, anyPort };
}

export const BUILD_SUPPORT_HOST: SupportHost = parseSupportHost(__ORTAVO_SUPPORT_HOST__, __ORTAVO_SUPPORT_STAND_IN__);

/**
 * The parsed address when it is `scheme` on the support host, without user name, password or fragment; else
 * null. The raw text is checked for "#" too, since an empty fragment leaves no trace on the parsed address.
 */
export function supportAddress(text: unknown, scheme: 'https:' | 'wss:', host: SupportHost = BUILD_SUPPORT_HOST): URL | null {
  if (typeof text !== 'string' || text.includes('#')) return null;
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  if (url.protocol !== scheme || url.username !== '' || url.password !== '') return null;
  if (url.hostname !== host.name || host.name === '') return null;
  if (!host.anyPort && url.port !== host.port) return null;
  return url;
}
