/** What the shell lends its screens: moving between settings routes and the pages pushed over a tab. */
export interface ShellActions {
  readonly openRoute: (route: string) => void;
  readonly back: () => void;
  readonly pushNotifications: () => void;
  /** How many steps back the active tab can go. */
  readonly depth: number;
}
