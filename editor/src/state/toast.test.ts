// The toast timer: how long a toast shows and what a new one does to the one before.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { toastDurationMs, toastTimer } from "./toast";

// A step shows a text (null: none) or lets that many milliseconds pass; after each wait the timer
// must have expired the toast exactly `expired` times in all.
type Step = { show: string | null } | { wait: number; expired: number };

describe("the toast timer", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each<[string, Step[]]>([
    [
      "clears a toast 3,500 ms after it was set",
      [{ show: "Added 3 pages" }, { wait: toastDurationMs - 1, expired: 0 }, { wait: 1, expired: 1 }],
    ],
    [
      "gives a second, different text a full 3,500 ms",
      [{ show: "first" }, { wait: 3_000, expired: 0 }, { show: "second" }, { wait: 3_499, expired: 0 }, { wait: 1, expired: 1 }],
    ],
    [
      "does not restart for the text already showing",
      [{ show: "Project saved" }, { wait: 3_000, expired: 0 }, { show: "Project saved" }, { wait: 500, expired: 1 }],
    ],
    [
      "shows the same text again after it went away",
      [{ show: "Saved a.pdf" }, { wait: toastDurationMs, expired: 1 }, { show: "Saved a.pdf" }, { wait: toastDurationMs, expired: 2 }],
    ],
    ["stops for none", [{ show: "gone soon" }, { show: null }, { wait: toastDurationMs, expired: 0 }]],
  ])("%s", (_, steps) => {
    const expire = vi.fn();
    const timer = toastTimer(expire);
    for (const step of steps) {
      if ("show" in step) {
        timer.show(step.show);
      } else {
        vi.advanceTimersByTime(step.wait);
        expect(expire).toHaveBeenCalledTimes(step.expired);
      }
    }
  });
});
