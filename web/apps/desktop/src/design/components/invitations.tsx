import type { ReactNode } from 'react';
import { Icon } from '../icons';
import { Button } from './buttons';
import { AdvisoryNotice } from './feedback';
import { AccentPlate } from './surfaces';

export interface SignInInvitationProps {
  readonly testId: string;
  readonly icon?: string;
  readonly title: ReactNode;
  readonly detail?: ReactNode;
  readonly actionLabel: ReactNode;
  readonly onAction: () => void;
}

export function SignInInvitation({ testId, icon = 'person.crop.circle', title, detail, actionLabel, onAction }: SignInInvitationProps) {
  return (
    <div className="ov-sign-in-invitation">
      <AccentPlate>
        <Icon name={icon} size={32} />
        <div className="ov-sign-in-invitation__title ov-text-headline">{title}</div>
        {detail && <div className="ov-sign-in-invitation__detail">{detail}</div>}
        <Button testId={testId} block onClick={onAction}>
          {actionLabel}
        </Button>
      </AccentPlate>
    </div>
  );
}

export function FavoriteLimitBanner({ title, children }: { readonly title?: ReactNode; readonly children?: ReactNode }) {
  return (
    <div className="ov-favorite-limit-banner">
      <AdvisoryNotice tone="warning" icon="star.fill" title={title}>
        {children}
      </AdvisoryNotice>
    </div>
  );
}
