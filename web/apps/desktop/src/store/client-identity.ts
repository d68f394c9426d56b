/** The identity the support client announces: this platform and the host's version. */
export function clientIdentity(userAgent: string, appVersion: string | null): { platform: string; appVersion: string } {
  const linux = /Linux|X11/.test(userAgent) && !/Android/.test(userAgent);
  return { platform: linux ? 'linux' : 'windows', appVersion: appVersion ?? 'unknown' };
}
