import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { toastDurationMs, toastTimer } from "./toast";

describe("the toast timer", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("clears a toast 3,500 ms after it was set", () => {
    const expire = vi.fn();
    const timer = toastTimer(expire);
    timer.show("Added 3 pages");
    vi.advanceTimersByTime(toastDurationMs - 1);
    expect(expire).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(expire).toHaveBeenCalledTimes(1);
  });

  it("gives a second, different text a full 3,500 ms", () => {
    const expire = vi.fn();
    const timer = toastTimer(expire);
    timer.show("first");
    vi.advanceTimersByTime(3_000);
    timer.show("second");
    vi.advanceTimersByTime(3_499);
    expect(expire).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(expire).toHaveBeenCalledTimes(1);
  });

  it("does not restart for the text already showing", () => {
    const expire = vi.fn();
    const timer = toastTimer(expire);
    timer.show("Project saved");
    vi.advanceTimersByTime(3_000);
    timer.show("Project saved");
    vi.advanceTimersByTime(500);
    expect(expire).toHaveBeenCalledTimes(1);
  });

  it("shows the same text again after it went away, and stops for none", () => {
    const expire = vi.fn();
    const timer = toastTimer(expire);
    timer.show("Saved a.pdf");
    vi.advanceTimersByTime(toastDurationMs);
    timer.show("Saved a.pdf");
    vi.advanceTimersByTime(toastDurationMs);
    expect(expire).toHaveBeenCalledTimes(2);
    timer.show("gone soon");
    timer.show(null);
    vi.advanceTimersByTime(toastDurationMs);
    expect(expire).toHaveBeenCalledTimes(2);
  });
});
