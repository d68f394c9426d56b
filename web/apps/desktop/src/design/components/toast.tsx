import { useCallback, useRef, useState } from 'react';
import { useReducedMotion } from '../appearance';
import { Icon } from '../icons';
import { motionMs, useTimeout } from '../motion';

export interface ToastView {
  readonly id: number;
  readonly message: string;
  readonly icon: string;
}

export const TOAST_LIFETIME_MS = 2000;

/** One toast at a time: showing another replaces the current one and starts its own time. */
export function useToasts(): {
  readonly toast: ToastView | null;
  readonly show: (message: string, icon?: string) => number;
  readonly expire: (id: number) => void;
} {
  const nextId = useRef(1);
  const [toast, setToast] = useState<ToastView | null>(null);
  const show = useCallback((message: string, icon = 'checkmark.circle.fill') => {
    const id = nextId.current++;
    setToast({ id, message, icon });
    return id;
  }, []);
  const expire = useCallback((id: number) => setToast((current) => (current?.id === id ? null : current)), []);
  return { toast, show, expire };
}

export interface ToastProps {
  readonly toast: ToastView | null;
  readonly onExpire: (id: number) => void;
}

export function Toast({ toast, onExpire }: ToastProps) {
  const reduced = useReducedMotion();
  useTimeout(() => toast && onExpire(toast.id), toast ? TOAST_LIFETIME_MS : null, [toast?.id]);
  return (
    <div className="ov-toast" aria-live="polite" data-reduced={reduced || undefined}>
      {toast && (
        <div
          key={toast.id}
          className="ov-toast__capsule"
          data-testid={`toast.${toast.id}`}
          style={{ animationDuration: `${motionMs('fast', reduced)}ms` }}
        >
          <Icon name={toast.icon} className="ov-toast__icon" />
          <span className="ov-toast__message">{toast.message}</span>
        </div>
      )}
    </div>
  );
}
