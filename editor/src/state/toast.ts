// The toast's clock: a text goes away toastDurationMs after it was set. A different text starts
// the time again; the same text set again while it shows does not.
export const toastDurationMs = 3_500;

export interface ToastTimer {
  show(text: string | null): void;
  cancel(): void;
}

export function toastTimer(expire: () => void, durationMs = toastDurationMs): ToastTimer {
  let shown: string | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const cancel = () => {
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
  };
  return {
    show(text) {
      if (text === shown) return;
      shown = text;
      cancel();
      if (text === null) return;
      timer = setTimeout(() => {
        timer = undefined;
        shown = null;
        expire();
      }, durationMs);
    },
    cancel,
  };
}
