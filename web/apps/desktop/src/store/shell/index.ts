export * from './routes';
export * from './notices';
export type { ShellPatch, Snackbar, Severity } from './patch';
export { initialShell, shellStep, applyShellPatch, type ShellSlice } from './slice';
