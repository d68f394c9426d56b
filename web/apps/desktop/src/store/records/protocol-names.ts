// The names of the engine's protocols in the interface language, as the cards, the tray and the panel show them.

const PROTOCOL_KEYS: Readonly<Record<string, string>> = {
  awg: 'settings.connection.protocolAwg2Short',
  awg3: 'settings.connection.protocolAwg3Short',
  vless_reality: 'settings.connection.protocolVlessReality',
  shadowsocks_reality: 'settings.connection.protocolShadowsocksReality',
  hysteria2: 'settings.connection.protocolHysteria2',
  http_proxy: 'proxy.row.protocol.http',
  socks5: 'proxy.row.protocol.socks5',
  https_proxy: 'proxy.row.protocol.httpsWindows',
  socks4: 'proxy.row.protocol.socks4Windows',
};

/** A protocol's name; an id without one is shown as it is. */
export function protocolName(protocolId: string, t: (key: string) => string): string {
  return Object.hasOwn(PROTOCOL_KEYS, protocolId) ? t(PROTOCOL_KEYS[protocolId]!) : protocolId;
}
