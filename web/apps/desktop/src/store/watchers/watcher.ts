/** A store-side helper that runs for the store's life and stops with it. */
export interface Watcher {
  stop(): void;
}
