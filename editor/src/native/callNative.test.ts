// The bridge client's calls: the request it sends and the answers and failures it gives back.
import { afterEach, describe, expect, it, vi } from "vitest";

import { callNative } from "./callNative";

type Sent = { command: string; body: unknown; headers: unknown };

function fakeBridge(answer: (sent: Sent) => Promise<unknown>) {
  const sent: Sent[] = [];
  vi.stubGlobal("window", {
    __pelmoraInvoke: (command: string, body: unknown, headers: unknown) => {
      const call = { command, body, headers };
      sent.push(call);
      return answer(call);
    },
  });
  return sent;
}

afterEach(() => vi.unstubAllGlobals());

describe("callNative", () => {
  it("sends a byte array as the raw body, unchanged", async () => {
    const sent = fakeBridge(() => Promise.resolve(null));
    const bytes = new Uint8Array([0, 1, 255]);
    await callNative("file:write_file", bytes, { headers: { path: "%2Fa", options: "undefined" } });
    expect(sent[0].body).toBe(bytes);
    expect(sent[0].headers).toEqual({ path: "%2Fa", options: "undefined" });
  });

  it("turns byte arrays and maps inside JSON arguments into arrays of numbers and objects", async () => {
    const sent = fakeBridge(() => Promise.resolve(null));
    const when = new Date(Date.UTC(2024, 0, 2));
    await callNative("x:y", {
      data: new Uint8Array([7, 8]),
      view: new DataView(new Uint8Array([1, 2, 3]).buffer, 1, 2),
      table: new Map<string, unknown>([["k", new Uint8Array([9])]]),
      list: [new Uint8Array([4]), "s", 1, null],
      when,
    });
    expect(JSON.parse(JSON.stringify(sent[0].body))).toEqual({
      data: [7, 8],
      view: [2, 3],
      table: { k: [9] },
      list: [[4], "s", 1, null],
      when: "2024-01-02T00:00:00.000Z",
    });
  });

  it("sends an empty object when there are no arguments", async () => {
    const sent = fakeBridge(() => Promise.resolve(null));
    await callNative("dialog:open");
    expect(sent[0].body).toEqual({});
    expect(sent[0].headers).toBeUndefined();
  });

  it("answers with the result and fails with the native text unchanged", async () => {
    fakeBridge(({ command }) =>
      command === "ok:raw" ? Promise.resolve(new Uint8Array([5])) : Promise.reject("forbidden path: /etc/hosts"),
    );
    await expect(callNative("ok:raw")).resolves.toEqual(new Uint8Array([5]));
    await expect(callNative("file:read_file", { path: "/etc/hosts" })).rejects.toBe("forbidden path: /etc/hosts");
  });

  it("fails plainly outside the application", async () => {
    vi.stubGlobal("window", {});
    await expect(callNative("dialog:open")).rejects.toMatch(/not available/);
  });
});
