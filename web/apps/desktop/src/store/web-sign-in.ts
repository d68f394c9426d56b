// A web sign-in attempt as one of four named states, in place of separate flags that could contradict each other.

/** Why the browser did not show the sign-in page: the host refused the address, or could not open it. */
export type WebPageOpenFailure = 'refused' | 'failed';

export type WebChallenge = {
  readonly authorizationUri: string;
  readonly expiresAtUnixMs: number | null;
  /** Set when opening the page failed; the address stays so that the user can open it by hand. */
  readonly openFailure?: WebPageOpenFailure;
};

export type WebSignIn =
  /** No attempt under way; a late answer naming the last attempt's request is still known for what it is. */
  | { readonly kind: 'none'; readonly lastRequestId: string | null }
  /** Asked of the engine; its page is not known yet. */
  | { readonly kind: 'starting' }
  /** The page is open in the browser (or offered to open) and the engine waits for the person. */
  | { readonly kind: 'waiting'; readonly requestId: string | null; readonly challenge: WebChallenge }
  /** The engine ended the attempt (`reason`); the screen offers to try again. */
  | { readonly kind: 'ended'; readonly requestId: string | null; readonly reason: string };

export const NO_WEB_SIGN_IN: WebSignIn = { kind: 'none', lastRequestId: null };

export const webSignInActive = (web: WebSignIn) => web.kind !== 'none';

/** The engine's identifier of the current attempt, or of the last one when none is under way. */
export function webRequestId(web: WebSignIn): string | null {
  switch (web.kind) {
    case 'none':
      return web.lastRequestId;
    case 'starting':
      return null;
    default:
      return web.requestId;
  }
}

export const webChallenge = (web: WebSignIn): WebChallenge | null => (web.kind === 'waiting' ? web.challenge : null);

export const webFailure = (web: WebSignIn): string | null => (web.kind === 'ended' ? web.reason : null);

/** The state after the attempt is over, whatever it was: its request is remembered. */
export const webSignInOver = (web: WebSignIn): WebSignIn =>
  web.kind === 'none' ? web : { kind: 'none', lastRequestId: webRequestId(web) };
