// The engine worker's protocol: callbacks cross as marks, byte results move their buffers, and a
// failure comes back as an error of its own kind.
import { describe, expect, it } from "vitest";
import { carryError, decodeArgs, encodeArgs, errorFromCarried, spentInputs, transferablesOf } from "./protocol";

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

  it("lets go of the bytes a call was handed, but not of those it hands back", () => {
    const file = new Uint8Array(8);
    const kept = new Uint8Array(8);
    const book = { title: "T", pages: [] };
    // a file imported: spent once, though two views of it were handed in
    expect(spentInputs(["a.jpg", file, file.subarray(2), book], [])).toEqual([file.buffer]);
    // a file checked and given back with its copy
    expect(spentInputs(["a.jpg", kept, 512], transferablesOf({ bytes: kept, copy: new Uint8Array(2) }))).toEqual([]);
    expect(spentInputs([new Uint8Array(0)], [])).toEqual([]);
  });
});

describe("a failure in the engine worker", () => {
  // What the page's toast shows of it: String() of what the call rejects with, after the message
  // crossed by structured cloning.
  const acrossTheWorker = (error: unknown) => String(errorFromCarried(structuredClone(carryError(error))));

  it.each([
    ["a plain Error, as the core throws", new Error("encode failed"), "Error: encode failed"],
    ["a RangeError of a full heap", new RangeError("Array buffer allocation failed"), "RangeError: Array buffer allocation failed"],
    ["a trap of the wasm code", new WebAssembly.RuntimeError("unreachable"), "RuntimeError: unreachable"],
    ["a TypeError", new TypeError("e[fn] is not a function"), "TypeError: e[fn] is not a function"],
    ["a DOMException", new DOMException("could not be cloned", "DataCloneError"), "DataCloneError: could not be cloned"],
    ["a thrown text, as the native side fails", "forbidden path: /x.pdf", "forbidden path: /x.pdf"],
  ])("keeps its kind and message: %s", (_, error, text) => {
    expect(acrossTheWorker(error)).toBe(text);
  });

  it("gives back an error of the same kind", () => {
    expect(errorFromCarried(carryError(new RangeError("r")))).toBeInstanceOf(RangeError);
    expect(errorFromCarried(carryError(new WebAssembly.RuntimeError("t")))).toBeInstanceOf(WebAssembly.RuntimeError);
  });
});
