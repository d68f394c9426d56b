import { describe, expect, it } from 'vitest';
import { location } from '../../../test/locations';
import { countryLine, multiTransportProtocols, protocolLine } from './location-groups';

const offer = (protocolId: string, transportId: string | null) => ({
  protocolId,
  transportId,
  configSchemaVersion: null,
  requiredFeatures: [],
  clientEngines: [],
});
const t = (key: string) => `<${key}>`;

describe('the card texts', () => {
  const engines = [
    { protocolId: 'vless', transports: ['tcp', 'xhttp'] },
    { protocolId: 'wireguard', transports: ['udp'] },
    { protocolId: 'junk', transports: 'tcp' },
  ];
  const multi = multiTransportProtocols(engines);
  const both = location('x', { protocolIds: ['vless', 'wireguard'], offers: [offer('vless', 'xhttp'), offer('wireguard', 'udp')] });

  it.each([
    ['a multi-transport protocol names its offered transport', both, false, 'vless · <protocols.transport.xhttp> · wireguard'],
    ['a compact card names only the first protocol', both, true, 'vless · <protocols.transport.xhttp>'],
    [
      'an unknown transport is left out',
      location('y', { protocolIds: ['vless'], offers: [offer('vless', 'carrier-pigeon')] }),
      false,
      'vless',
    ],
    ['no protocols, no line', location('z'), false, ''],
    [
      'a known protocol goes by its name',
      location('w', { protocolIds: ['awg', 'vless_reality'], offers: [offer('awg', 'udp')] }),
      false,
      '<settings.connection.protocolAwg2Short> · <settings.connection.protocolVlessReality>',
    ],
  ])('%s', (_name, place, compact, line) => {
    expect(protocolLine(place, multi, compact, t)).toBe(line);
  });

  it('only protocols with more than one transport among the engines count', () => {
    expect([...multi]).toEqual(['vless']);
  });

  it.each([
    ['the country', location('a', { countryName: 'Germany', regionName: null }), 'Germany'],
    ['the region before a different country', location('b', { countryName: 'USA', regionName: 'California' }), 'California · USA'],
    ['a region equal but for case is left out', location('c', { countryName: 'Monaco', regionName: 'MONACO' }), 'Monaco'],
    ['the upper-cased code without a name', location('d', { countryName: '', countryCode: 'se' }), 'SE'],
    ['own servers say so', location('selfhost:1', { countryName: 'Germany' }), 'Self-hosted'],
  ])('country line: %s', (_name, place, line) => {
    expect(countryLine(place, 'Self-hosted')).toBe(line);
  });
});
