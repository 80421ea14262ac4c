// The native file and dialog calls as the page makes them: texts to and from UTF-8, bytes
// unchanged, dialog options and answers.
import { beforeEach, describe, expect, it, vi } from "vitest";

const calls: { command: string; args: unknown; options: unknown }[] = [];
let answer: unknown = null;

vi.mock("./callNative", () => ({
  callNative: (command: string, args: unknown, options: unknown) => {
    calls.push({ command, args, options });
    return Promise.resolve(answer);
  },
}));

const files = await import("./files");

beforeEach(() => {
  calls.length = 0;
  answer = null;
});

describe("readFileText", () => {
  const rows: [string, number[], string][] = [
    ["plain", [0x61, 0xe2, 0x82, 0xac], "a€"],
    ["leading byte-order mark dropped", [0xef, 0xbb, 0xbf, 0x7b, 0x7d], "{}"],
    ["only the first mark is dropped", [0xef, 0xbb, 0xbf, 0xef, 0xbb, 0xbf, 0x61], "\ufeffa"],
    ["a mark later on stays", [0x61, 0xef, 0xbb, 0xbf], "a\ufeff"],
    ["invalid byte", [0x61, 0xff, 0x62], "a\ufffdb"],
    ["truncated sequence at the end", [0x61, 0xe2, 0x82], "a\ufffd"],
    ["overlong form", [0xc0, 0xaf], "\ufffd\ufffd"],
    ["encoded surrogate", [0xed, 0xa0, 0x80], "\ufffd\ufffd\ufffd"],
    ["empty file", [], ""],
  ];
  it.each(rows)("%s", async (_, bytes, text) => {
    answer = new Uint8Array(bytes);
    expect(await files.readFileText("/home/ann/a.pelmora")).toBe(text);
    expect(calls).toEqual([{ command: "file:read_text_file", args: { path: "/home/ann/a.pelmora" }, options: undefined }]);
  });
});

describe("writeFileText", () => {
  const rows: [string, string, number[]][] = [
    ["no byte-order mark", "{}", [0x7b, 0x7d]],
    ["multi-byte characters", "× — …", [0xc3, 0x97, 0x20, 0xe2, 0x80, 0x94, 0x20, 0xe2, 0x80, 0xa6]],
    ["lone high surrogate", "a\ud800b", [0x61, 0xef, 0xbf, 0xbd, 0x62]],
    ["lone low surrogate at the end", "a\udc00", [0x61, 0xef, 0xbf, 0xbd]],
    ["a pair stays one character", "\ud83d\ude00", [0xf0, 0x9f, 0x98, 0x80]],
    ["empty text", "", []],
  ];
  it.each(rows)("%s", async (_, text, bytes) => {
    await files.writeFileText("/home/ann/Book — 1.pelmora", text);
    const [call] = calls;
    expect(call.command).toBe("file:write_text_file");
    expect(call.args).toBeInstanceOf(Uint8Array);
    expect(Array.from(call.args as Uint8Array)).toEqual(bytes);
    expect(call.options).toEqual({
      headers: { path: "%2Fhome%2Fann%2FBook%20%E2%80%94%201.pelmora", options: "undefined" },
    });
  });
});

describe("bytes and dialogs", () => {
  it("sends the bytes of a write unchanged as the raw body", async () => {
    const pdf = new Uint8Array([0x25, 0x50, 0x44, 0x46, 0x00, 0xff]);
    await files.writeFileBytes("/media/ann/CARD/it's (1).pdf", pdf);
    expect(calls[0].command).toBe("file:write_file");
    expect(calls[0].args).toBe(pdf);
    expect(calls[0].options).toEqual({ headers: { path: "%2Fmedia%2Fann%2FCARD%2Fit's%20(1).pdf", options: "undefined" } });
  });

  it("answers a read's raw bytes as they came", async () => {
    answer = new Uint8Array([0, 1, 2]);
    expect(await files.readFileBytes("/home/ann/page.png")).toBe(answer);
    expect(calls[0]).toEqual({ command: "file:read_file", args: { path: "/home/ann/page.png" }, options: undefined });
  });

  it("wraps dialog options and passes the answer through", async () => {
    const filters = [{ name: "Images", extensions: ["png", "jpg", "jpeg"] }];
    answer = ["/home/ann/a.png", "/home/ann/b.png"];
    expect(await files.openDialog({ multiple: true, filters })).toEqual(answer);
    answer = null;
    expect(await files.saveDialog({ defaultPath: "Book-cover.pdf" })).toBeNull();
    expect(calls.map((c) => [c.command, c.args])).toEqual([
      ["dialog:open", { options: { multiple: true, filters } }],
      ["dialog:save", { options: { defaultPath: "Book-cover.pdf" } }],
    ]);
  });
});
