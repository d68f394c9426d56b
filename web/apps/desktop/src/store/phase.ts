import type { AppError } from './app-error';

/** The load state of a slice that shows fetched content. */
export type Phase =
  | { readonly kind: 'loading' }
  | { readonly kind: 'content' }
  | { readonly kind: 'empty'; readonly reason: string }
  | { readonly kind: 'error'; readonly failure: AppError }
  | { readonly kind: 'offline'; readonly cachedAtUnixMs: number | null }
  | { readonly kind: 'unauthorized' }
  | { readonly kind: 'maintenance'; readonly info: unknown }
  | { readonly kind: 'mandatoryUpdate'; readonly info: unknown };

export const LOADING: Phase = Object.freeze({ kind: 'loading' });
