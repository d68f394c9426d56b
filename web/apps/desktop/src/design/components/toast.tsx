import { useCallback, useEffect, useRef, useState } from 'react';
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

  // The toast that just went stays for the exit transition, drawn under the new one.
  const [leaving, setLeaving] = useState<ToastView | null>(null);
  const previous = useRef<ToastView | null>(toast);
  useEffect(() => {
    const before = previous.current;
    previous.current = toast;
    const exit = motionMs('fast', reduced);
    if (!before || before.id === toast?.id || exit === 0) return undefined;
    setLeaving(before);
    const timer = setTimeout(() => setLeaving(null), exit);
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [toast?.id]);

  return (
    <div className="ov-toast" aria-live="polite" data-reduced={reduced || undefined}>
      {leaving && (
        <div key={`leaving.${leaving.id}`} className="ov-toast__capsule ov-toast__capsule--leaving" aria-hidden="true">
          <Icon name={leaving.icon} className="ov-toast__icon" />
          <span className="ov-toast__message">{leaving.message}</span>
        </div>
      )}
      {toast && (
        <div key={toast.id} className="ov-toast__capsule" data-testid={`toast.${toast.id}`}>
          <Icon name={toast.icon} className="ov-toast__icon" />
          <span className="ov-toast__message">{toast.message}</span>
        </div>
      )}
    </div>
  );
}
