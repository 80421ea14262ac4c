// Importing images as pages, all of them or none, with and without checker workers.
import { describe, expect, it, vi } from "vitest";
import { createAssets } from "../assets/assets";
import { fakeEditor, fakeNative, nodeCheckers, nodeEngine, nodeWorker, type NodeEngine } from "../testing/nodeEngine";
import { jpeg, png } from "../testing/images";
import { importImages } from "./importImages";

// Loaded before the tables below are built, since some of their files are encoded by it.
const engine: NodeEngine = await nodeEngine();

// `checkers`: how many checker workers the asset service starts for several files (none: the engine worker
// checks as it imports).
function setUp(files: Record<string, Uint8Array>, checkers = 0, shown: Blob[] = []) {
  const native = fakeNative(files);
  const worker = nodeWorker(engine);
  const pool = nodeCheckers(engine, checkers);
  const assets = createAssets({
    worker,
    checkers: checkers > 0 ? pool.start : undefined,
    engine,
    readFileBytes: (path) => native.readFileBytes(path),
    displayHandle: (blob) => `blob:${shown.push(blob)}`,
  });
  const editor = fakeEditor({ ...engine.newBook(), pages: [] });
  const run = () =>
    importImages({
      dialogs: native.dialogs,
      assets,
      filters: { imageFileFilters: engine.imageFileFilters },
      newPageId: engine.newPageId,
      editor: editor.setters,
    });
  return { native, worker, pool, editor, run };
}

// Whether the engine worker checks each file or checkers do beside it, the outcomes are the same.
describe.each([
  ["by the engine worker", 0],
  ["by two checkers", 2],
])("importing images checked %s", (_, checkers) => {
  it("adds every file in natural order, with busy text and toast", async () => {
    const t = setUp({ "/art/p10.png": png(30, 40), "/art/p2.jpg": jpeg(engine, 20, 20), "/art/p1.png": png(10, 10) }, checkers);
    t.native.answers.push(["/art/p10.png", "/art/p2.jpg", "/art/p1.png"]);
    await t.run();
    expect(t.native.asked).toEqual([
      { dialog: "open", options: { multiple: true, filters: [{ name: "Images", extensions: ["png", "jpg", "jpeg"] }] } },
    ]);
    const pages = t.editor.state.book.pages;
    expect(pages.map((p) => [p.kind, p.name, p.path, p.image?.pxW])).toEqual([
      ["image", "p1.png", "/art/p1.png", 10],
      ["image", "p2.jpg", "/art/p2.jpg", 20],
      ["image", "p10.png", "/art/p10.png", 30],
    ]);
    expect(new Set(pages.map((p) => p.id)).size).toBe(3);
    expect(pages.every((p) => p.image?.url.startsWith("blob:"))).toBe(true);
    expect(t.editor.state.busyLog).toEqual(["Importing 3 images\u2026", null]);
    expect(t.editor.state.toasts).toEqual(["Added 3 pages"]);
    // a JPEG kept as read shows from the bytes in hand: only the PNG asks for its bytes back
    expect(t.worker.calls.filter((c) => c === "assetBytes")).toHaveLength(2);
  });

  it.each([
    ["an unreadable second file", { "/a/1.png": png(4, 4), "/a/3.png": png(4, 4) }, "Import failed: No such file or directory (os error 2): /a/2.png"],
    ["an undecodable second file", { "/a/1.png": png(4, 4), "/a/2.png": new Uint8Array([1, 2, 3]), "/a/3.png": png(4, 4) }, "Import failed: Error: Image not of any known type, or corrupt"],
    // the third file's read, started ahead, fails unawaited: its failure is not the one reported
    ["an undecodable second file before an unreadable third", { "/a/1.png": png(4, 4), "/a/2.png": new Uint8Array([1, 2, 3]) }, "Import failed: Error: Image not of any known type, or corrupt"],
    ["a JPEG cut short second", { "/a/1.png": png(4, 4), "/a/2.jpg": jpeg(engine, 64, 64).slice(0, -40), "/a/3.png": png(4, 4) }, "Import failed: Error: JPEG image damaged: scan data ends early", "/a/2.jpg"],
  ])("adds nothing after %s", async (_, files, toast, second = "/a/2.png") => {
    const t = setUp(files, checkers);
    t.native.answers.push(["/a/1.png", second, "/a/3.png"]);
    await t.run();
    expect(t.editor.state.book.pages).toEqual([]);
    expect(t.editor.state.toasts).toEqual([toast]);
    expect(t.editor.state.busyLog).toEqual(["Importing 3 images…", null]);
    expect(t.pool.closed).toBe(checkers);
  });

  it("shows a JPEG of more than 4 MiB, read on a resizable buffer as the bridge answers it, from its own bytes", async () => {
    // A Blob of a view of a resizable buffer, as a web view makes one: Chromium refuses it, WebKit
    // holds the view's text.
    class WebViewBlob extends Blob {
      constructor(parts?: BlobPart[], options?: BlobPropertyBag) {
        if (parts?.some((part) => ArrayBuffer.isView(part) && part.buffer instanceof ArrayBuffer && part.buffer.resizable))
          throw new TypeError("The provided ArrayBufferView value must not be resizable.");
        super(parts, options);
      }
    }
    vi.stubGlobal("Blob", WebViewBlob);
    try {
      const big = withComments(jpeg(engine, 20, 20), 5 << 20);
      const shown: Blob[] = [];
      const t = setUp({ "/art/1.jpg": big, "/art/2.jpg": jpeg(engine, 24, 24) }, checkers, shown);
      t.native.answers.push(["/art/1.jpg", "/art/2.jpg"]);
      await t.run();
      expect(t.editor.state.toasts).toEqual(["Added 2 pages"]);
      const full = shown.filter((blob) => blob.size === big.byteLength);
      expect(full).toHaveLength(1);
      expect(Buffer.from(await full[0].arrayBuffer()).equals(big)).toBe(true);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});

// `jpeg` grown past `size` bytes by comment segments after its start marker.
function withComments(jpeg: Uint8Array, size: number): Uint8Array {
  const segment = new Uint8Array(0x10001).fill(0x20);
  segment.set([0xff, 0xfe, 0xff, 0xff]);
  const count = Math.ceil((size - jpeg.byteLength) / segment.byteLength);
  const out = new Uint8Array(jpeg.byteLength + count * segment.byteLength);
  out.set(jpeg.subarray(0, 2));
  for (let i = 0; i < count; i++) out.set(segment, 2 + i * segment.byteLength);
  out.set(jpeg.subarray(2), 2 + count * segment.byteLength);
  return out;
}

describe("importing images", () => {
  it("uses the singular for one file given as a plain path", async () => {
    const t = setUp({ "/art/one.png": png(8, 8) });
    t.native.answers.push("/art/one.png");
    await t.run();
    expect(t.editor.state.busyLog).toEqual(["Importing 1 image\u2026", null]);
    expect(t.editor.state.toasts).toEqual(["Added 1 page"]);
  });

  it.each([
    ["is cancelled", null, []],
    ["fails (a choice it refused)", new Error("the dialog broke"), ["Import failed: Error: the dialog broke"]],
  ])("adds nothing and shows no busy text when the dialog %s", async (_, answer, toasts) => {
    const t = setUp({});
    t.native.answers.push(answer);
    await t.run();
    expect(t.editor.state.busyLog).toEqual([]);
    expect(t.editor.state.toasts).toEqual(toasts);
    expect(t.editor.state.book.pages).toEqual([]);
  });

  it("reads each file while the one before it is imported, never more than one ahead", async () => {
    const t = setUp({ "/a/1.png": png(4, 4), "/a/2.png": png(4, 4), "/a/3.png": png(4, 4) });
    const events: string[] = [];
    const read = t.native.readFileBytes;
    t.native.readFileBytes = (path) => (events.push(`read ${path}`), read(path));
    const call = t.worker.call;
    t.worker.call = async (fn, args) => {
      if (fn !== "importImageBytes") return call(fn, args);
      events.push(`import ${args[0]}`);
      const asset = await call(fn, args);
      events.push(`imported ${args[0]}`);
      return asset;
    };
    t.native.answers.push(["/a/1.png", "/a/2.png", "/a/3.png"]);
    await t.run();
    expect(events).toEqual([
      "read /a/1.png",
      "read /a/2.png",
      "import /a/1.png",
      "imported /a/1.png",
      "read /a/3.png",
      "import /a/2.png",
      "imported /a/2.png",
      "import /a/3.png",
      "imported /a/3.png",
    ]);
    expect(t.editor.state.book.pages.map((p) => p.name)).toEqual(["1.png", "2.png", "3.png"]);
  });

  it("appends after pages added while it ran, and keeps removals", async () => {
    const t = setUp({ "/a/1.png": png(4, 4) });
    t.editor.state.book = { ...t.editor.state.book, pages: [{ id: "old", kind: "template", name: "Blank page", template: "blank" }] };
    t.native.answers.push(["/a/1.png"]);
    const running = t.run();
    t.editor.setters.updatePages(() => [{ id: "new", kind: "template", name: "Lined", template: "lined" }]);
    await running;
    expect(t.editor.state.book.pages.map((p) => p.name)).toEqual(["Lined", "1.png"]);
  });
});
