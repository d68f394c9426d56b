/** Where each settings-hub group remembers whether it was left open; storage failures just forget. */
export const HUB_GROUP_KEY = 'ortavo.ui.settings.hub';

export function groupOpen(testId: string, byDefault: boolean, storage: Storage | null = safeStorage()): boolean {
  try {
    const stored = storage?.getItem(`${HUB_GROUP_KEY}.${testId}`);
    return stored === '1' ? true : stored === '0' ? false : byDefault;
  } catch {
    return byDefault;
  }
}

export function rememberGroup(testId: string, open: boolean, storage: Storage | null = safeStorage()): void {
  try {
    storage?.setItem(`${HUB_GROUP_KEY}.${testId}`, open ? '1' : '0');
  } catch {
    // A full or refused storage only costs the remembered state.
  }
}

function safeStorage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}
