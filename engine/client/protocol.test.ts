import { describe, expect, it } from "vitest";
import { decodeArgs, encodeArgs, transferablesOf } from "./protocol";

describe("engine worker protocol", () => {
  it("carries callbacks, top-level and inside an options object, across as marks", () => {
    const seen: unknown[][] = [];
    const onProgress = (done: number, total: number) => seen.push(["progress", done, total]);
    const direct = (x: string) => seen.push(["direct", x]);
    const book = { title: "T", pages: [] };
    const { encoded, callbacks } = encodeArgs([book, { mode: "kdp", resample: true, onProgress }, direct]);

    // What crosses must survive structured cloning: no functions left.
    expect(structuredClone(encoded)).toEqual(encoded);

    const decoded = decodeArgs(encoded, (k, args) => (callbacks[k] as (...a: unknown[]) => void)(...args));
    expect(decoded[0]).toEqual(book);
    const options = decoded[1] as { mode: string; resample: boolean; onProgress: (d: number, t: number) => void };
    expect(options.mode).toBe("kdp");
    expect(options.resample).toBe(true);
    options.onProgress(1, 5);
    (decoded[2] as (x: string) => void)("hi");
    expect(seen).toEqual([["progress", 1, 5], ["direct", "hi"]]);
  });

  it("moves the buffers of byte results instead of copying them", () => {
    const bytes = new Uint8Array(8);
    expect(transferablesOf(bytes)).toEqual([bytes.buffer]);
    expect(transferablesOf({ bytes, mime: "image/jpeg" })).toEqual([bytes.buffer]);
    expect(transferablesOf("text")).toEqual([]);
  });
});
