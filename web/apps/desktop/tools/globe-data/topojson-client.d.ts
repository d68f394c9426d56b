// The two functions of topojson-client that the generator uses, typed as loosely as it reads them.
declare module 'topojson-client' {
  export function feature(topology: unknown, object: unknown): { features: never[] };
  export function mesh(topology: unknown, object: unknown, filter?: (a: unknown, b: unknown) => boolean): { coordinates: never[] };
}
