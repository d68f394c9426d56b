import type { ReactNode } from 'react';

export interface AppearanceTileProps {
  readonly testId: string;
  readonly choice: 'system' | 'light' | 'dark';
  readonly label: ReactNode;
  readonly selected: boolean;
  readonly onSelect: () => void;
}

export function AppearanceTile({ testId, choice, label, selected, onSelect }: AppearanceTileProps) {
  return (
    <button
      type="button"
      className="ov-appearance-tile"
      data-choice={choice}
      data-testid={testId}
      role="radio"
      aria-checked={selected}
      onClick={onSelect}
    >
      <span className="ov-appearance-tile__preview" aria-hidden="true">
        {choice === 'system' ? (
          <>
            <span className="ov-appearance-tile__half" data-theme="light" />
            <span className="ov-appearance-tile__half ov-appearance-tile__half--dark" data-theme="dark" />
          </>
        ) : (
          <span className="ov-appearance-tile__half" data-theme={choice} />
        )}
      </span>
      <span className="ov-appearance-tile__label">{label}</span>
    </button>
  );
}
