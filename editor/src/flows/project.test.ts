// Saving and opening project files over the node engine and a fake native side.
import { beforeAll, describe, expect, it, vi } from "vitest";
import type { Book } from "../../../engine/client";
import { createAssets } from "../assets/assets";
import { fakeEditor, fakeNative, nodeEngine, nodeWorker, type NodeEngine } from "../testing/nodeEngine";
import { png } from "../testing/images";
import { patchBook, withPages } from "../state/book";
import { importImages } from "./importImages";
import { openProject, saveProject } from "./project";

let engine: NodeEngine;
beforeAll(async () => {
  engine = await nodeEngine();
});

function setUp(book: Book, files: Record<string, Uint8Array | string> = {}) {
  const native = fakeNative(files);
  const worker = nodeWorker(engine);
  const editor = fakeEditor(book);
  const assets = createAssets({ worker, engine, readFileBytes: (p) => native.readFileBytes(p), displayHandle: () => "blob:x" });
  const common = { engine, dialogs: native.dialogs, files: native.files, filters: engine, editor: editor.setters };
  return {
    native, editor, worker,
    save: () => saveProject({ ...common, worker }, editor.state.book, editor.state.projectPath),
    open: () => openProject({ ...common, worker, assets }),
    importImages: () => importImages({ dialogs: native.dialogs, assets, filters: engine, newPageId: engine.newPageId, editor: editor.setters }),
  };
}

const bookWith = (fields: Partial<Book>): Book => ({ ...engine.newBook(), ...fields });

// A collection of everything unreachable, and a turn for the finalisers it queued.
async function collectGarbage() {
  (globalThis as { gc?: () => void }).gc!();
  await new Promise((resolve) => setTimeout(resolve, 5));
}

describe("saving", () => {
  it.each([
    ["", "book.pelmora"],
    ["   ", "   .pelmora"],
    ["Cats & Dogs: Vol. 2", "Cats & Dogs: Vol. 2.pelmora"],
  ])("proposes the title as typed: %j", async (title, name) => {
    const t = setUp(bookWith({ title }));
    await t.save();
    expect(t.native.asked).toEqual([
      { dialog: "save", options: { defaultPath: name, filters: [{ name: "Pelmora project", extensions: ["pelmora"] }] } },
    ]);
  });

  it("asks once, then writes to the same path without a dialog", async () => {
    const t = setUp(bookWith({ title: "Moths" }));
    t.native.answers.push("/home/ann/moths.pelmora");
    await t.save();
    t.editor.state.book = { ...t.editor.state.book, title: "Moths 2" };
    await t.save();
    expect(t.native.asked).toHaveLength(1);
    expect(t.native.writes.map((w) => w.path)).toEqual(["/home/ann/moths.pelmora", "/home/ann/moths.pelmora"]);
    expect(JSON.parse(new TextDecoder().decode(t.native.writes[1].bytes)).title).toBe("Moths 2");
    expect(t.editor.state.toasts).toEqual(["Project saved", "Project saved"]);
    expect(t.editor.state.projectPath).toBe("/home/ann/moths.pelmora");
  });

  it("shows nothing and keeps no path when the first write fails, so the next save asks again", async () => {
    const t = setUp(bookWith({}));
    t.native.failWritesWith = "forbidden path: /etc/x.pelmora";
    t.native.answers.push("/etc/x.pelmora");
    await t.save();
    expect([t.editor.state.toasts, t.editor.state.projectPath]).toEqual([[], null]);
    t.native.failWritesWith = null;
    t.native.answers.push("/home/ann/x.pelmora");
    await t.save();
    expect(t.native.asked).toHaveLength(2);
    expect(t.editor.state.projectPath).toBe("/home/ann/x.pelmora");
  });
});

describe("opening", () => {
  const project = (pages: object[], cover: object = {}) =>
    JSON.stringify({ version: 1, ...engine.newBook(), pages, cover: { ...engine.newBook().cover, ...cover }, extra: { kept: true } });

  it("counts the images that could not be imported, drops their pages and keeps the cover's path", async () => {
    const text = project(
      [
        { id: "a", kind: "image", name: "a.png", path: "/home/ann/a.png" },
        { id: "b", kind: "image", name: "b.png", path: "/home/ann/gone.png" },
        { id: "c", kind: "template", name: "Lined", template: "lined" },
      ],
      { frontPath: "/home/ann/a.png", backPath: "/home/ann/back-gone.png" },
    );
    const t = setUp(bookWith({ title: "Old" }), { "/home/ann/p.pelmora": text, "/home/ann/a.png": png(20, 30) });
    t.native.answers.push("/home/ann/p.pelmora");
    await t.open();
    const book = t.editor.state.book;
    expect(book.pages.map((p) => p.id)).toEqual(["a", "c"]);
    expect(book.pages[0].image?.url).toBe("blob:x");
    expect([book.cover.front?.pxW, book.cover.back, book.cover.backPath]).toEqual([20, undefined, "/home/ann/back-gone.png"]);
    expect(t.editor.state.toasts).toEqual(["Opened \u2014 2 images could not be found"]);
    expect(t.editor.state.busyLog).toEqual(["Opening project\u2026", null]);
    expect(t.editor.state.projectPath).toBe("/home/ann/p.pelmora");

    await t.save(); // no dialog: the opened path; the cover's path and the other members written again
    const saved = JSON.parse(new TextDecoder().decode(t.native.writes[0].bytes));
    expect([t.native.writes[0].path, saved.cover.backPath, saved.extra]).toEqual(["/home/ann/p.pelmora", "/home/ann/back-gone.png", { kept: true }]);
  });

  it.each([
    [1, "Opened \u2014 1 image could not be found"],
    [0, "Project opened"],
  ])("with %i missing images the toast reads %j", async (missing, toast) => {
    const pages = [{ id: "a", kind: "image", name: "a.png", path: missing ? "/home/ann/none.png" : "/home/ann/a.png" }];
    const t = setUp(bookWith({}), { "/home/ann/p.pelmora": project(pages), "/home/ann/a.png": png(4, 4) });
    t.native.answers.push("/home/ann/p.pelmora");
    await t.open();
    expect(t.editor.state.toasts).toEqual([toast]);
  });

  it("lets the worker drop its reading when the imports stop part-way", async () => {
    const pages = [{ id: "a", kind: "image", name: "a.png", path: "/home/ann/a.png" }];
    const t = setUp(bookWith({ title: "Kept" }), { "/home/ann/p.pelmora": project(pages) });
    const before = t.editor.state.book;
    const stopped = { importImage: () => Promise.reject(new Error("stopped")), importInOrder: () => Promise.reject(new Error("stopped")) };
    t.native.answers.push("/home/ann/p.pelmora");
    await openProject({ worker: t.worker, dialogs: t.native.dialogs, files: t.native.files, assets: stopped, filters: engine, editor: t.editor.setters });
    expect([t.editor.state.book, t.editor.state.toasts]).toEqual([before, ["Could not open project: Error: stopped"]]);
    expect(t.worker.calls).toEqual(["readProjectFile", "forgetProjectReading"]);
  });

  it("keeps the book and the path and says why when the dialog fails", async () => {
    const t = setUp(bookWith({ title: "Kept" }));
    const before = t.editor.state.book;
    t.native.answers.push(new Error("the dialog broke"));
    await t.open();
    expect(t.editor.state.book).toBe(before);
    expect(t.editor.state.projectPath).toBe(null);
    expect(t.editor.state.toasts).toEqual(["Could not open project: Error: the dialog broke"]);
    expect(t.editor.state.busyLog).toEqual([]);
  });

  it.each([
    ["a file that is not JSON", "this is not JSON", /^Could not open project: Error: /],
    ["a file that cannot be read", undefined, /^Could not open project: No such file or directory/],
  ])("keeps the book and the path for %s", async (_, text, toast) => {
    const t = setUp(bookWith({ title: "Kept" }), text === undefined ? {} : { "/home/ann/p.pelmora": text });
    const before = t.editor.state.book;
    t.native.answers.push("/home/ann/p.pelmora");
    await t.open();
    expect(t.editor.state.book).toBe(before);
    expect(t.editor.state.projectPath).toBe(null);
    expect(t.editor.state.toasts).toHaveLength(1);
    expect(t.editor.state.toasts[0]).toMatch(toast);
    expect(t.editor.state.busyLog).toEqual(["Opening project\u2026", null]);
  });

  it("brings a long book's pages whole and in order, with the members they were saved with", async () => {
    const pages = Array.from({ length: 12001 }, (_, i) => ({ id: `p${i}`, kind: "template", name: `Lined ${i}`, template: "lined" }));
    const t = setUp(bookWith({}), { "/home/ann/long.pelmora": project(pages) });
    t.native.answers.push("/home/ann/long.pelmora");
    await t.open();
    expect(t.editor.state.toasts).toEqual(["Project opened"]);
    expect(t.editor.state.book.pages).toEqual(pages);
    expect(engine.printPageCount(t.editor.state.book)).toBe(12001);
    // parsed in the engine worker, never on the page's thread
    expect(t.worker.calls).toEqual(["readProjectFile", "openProjectReading"]);
  });

  it.each([
    ["the import ends first: the opened book replaces its pages", ["import", "open"], ["from project"]],
    ["the open ends first: the import appends to the opened book", ["open", "import"], ["from project", "new.png"]],
  ])("%s", async (_, order, names) => {
    const text = project([{ id: "p", kind: "template", name: "from project", template: "blank" }]);
    const t = setUp(bookWith({}), { "/home/ann/p.pelmora": text, "/home/ann/new.png": png(4, 4) });
    const hold = (path: string) => {
      let release!: () => void;
      const gate = new Promise<void>((r) => (release = r));
      const read = t.native.readFileBytes;
      t.native.readFileBytes = async (p: string) => (p === path ? gate.then(() => read(p)) : read(p));
      return release;
    };
    const releaseImport = hold("/home/ann/new.png");
    const releaseOpen = hold("/home/ann/p.pelmora");
    t.native.answers.push(["/home/ann/new.png"], "/home/ann/p.pelmora");
    const running = { import: t.importImages(), open: t.open() };
    for (const flow of order as ("import" | "open")[]) {
      (flow === "import" ? releaseImport : releaseOpen)();
      await running[flow];
    }
    expect(t.editor.state.book.pages.map((p) => p.name)).toEqual(names);
  });
});

describe("saving what was opened", () => {
  const png4 = png(4, 4);
  // As the writer lays a file out: version 2 first, pages on both sides of a piece's end, cover
  // paths, and members of other programs after the cover, a long one among them.
  const written = () =>
    engine.projectFileText({
      ...engine.newBook(),
      version: 2,
      title: "Moths",
      pages: [
        ...Array.from({ length: 2001 }, (_, i) => ({ id: `t${i}`, kind: "template", name: "Lined", template: "lined" })),
        { id: "i", kind: "image", name: "a.png", path: "/home/ann/a.png" },
      ],
      cover: { ...engine.newBook().cover, frontPath: "/home/ann/a.png", note: "kept" },
      notes: "long \u00e9 \u2028 ".repeat(200_000),
      plugin: { sizes: [2.5, 1e21, null], ok: true },
    } as Book);

  it.each([
    ["as opened", (book: Book) => book, (text: string) => text],
    ["with its title changed", (book: Book) => patchBook(book, { title: "Moths 2" }),
      (text: string) => text.replace('"title": "Moths"', '"title": "Moths 2"')],
    ["with a page removed", (book: Book) => withPages(book, (pages) => pages.slice(1)),
      (text: string) => text.replace(/\n {4}\{\n {6}"id": "t0",[^}]*\},/, "")],
  ])("writes the file again %s, with the members it kept", async (_, change, expected) => {
    const text = written();
    const t = setUp(bookWith({}), { "/home/ann/p.pelmora": text, "/home/ann/a.png": png4 });
    t.native.answers.push("/home/ann/p.pelmora");
    await t.open();
    expect(t.editor.state.toasts).toEqual(["Project opened"]);
    t.editor.state.book = change(t.editor.state.book);
    await t.save();
    await t.save();
    // the members stay in the worker for every later save
    expect(t.native.writes.map((w) => new TextDecoder().decode(w.bytes))).toEqual([expected(text), expected(text)]);
  }, 30_000);

  it("has the worker let go of the members once no Book refers to them any more", async () => {
    const t = setUp(bookWith({}), { "/home/ann/p.pelmora": written(), "/home/ann/a.png": png4 });
    t.native.answers.push("/home/ann/p.pelmora");
    await t.open();
    t.editor.state.book = patchBook(t.editor.state.book, { title: "Moths 2" });
    await collectGarbage();
    expect(t.worker.calls).not.toContain("forgetKeptMembers"); // the edited Book still refers to them
    t.editor.state.book = bookWith({});
    for (let round = 0; round < 50 && !t.worker.calls.includes("forgetKeptMembers"); round++) await collectGarbage();
    expect(t.worker.calls.filter((fn) => fn === "forgetKeptMembers")).toHaveLength(1);
  });

  it("writes a Book that was never opened as the core's writer does", async () => {
    const image = engine.importImageBytes("/home/ann/a.png", png4);
    const book = bookWith({
      title: "Cats & Dogs",
      pages: Array.from({ length: 4001 }, (_, i) =>
        i % 3 ? { id: `t${i}`, kind: "template", name: "Grid", template: "grid" } : { id: `i${i}`, kind: "image", name: "a.png", path: "/home/ann/a.png", image },
      ),
      cover: { ...engine.newBook().cover, front: image, frontPath: "/home/ann/a.png" },
    });
    const t = setUp(book);
    t.native.answers.push("/home/ann/cats.pelmora");
    await t.save();
    expect(new TextDecoder().decode(t.native.writes[0].bytes)).toBe(engine.projectFileText(book));
  });

  it.each([
    ["a byte-order mark", [0xef, 0xbb, 0xbf], "Moths"],
    ["a sequence cut short", [0xe2, 0x82], "\ufffdMoths"],
    ["a stray continuation byte", [0x80], "\ufffdMoths"],
    ["an overlong letter", [0xc1, 0x81], "\ufffd\ufffdMoths"],
  ])("reads a title after %s as the page's UTF-8 decoder does", async (_, bytes, title) => {
    const [head, tail] = ['{"title": "', '"}'].map((s) => new TextEncoder().encode(s));
    const name = new TextEncoder().encode("Moths");
    const file = bytes[0] === 0xef ? [...bytes, ...head, ...name, ...tail] : [...head, ...bytes, ...name, ...tail];
    const t = setUp(bookWith({}), { "/home/ann/p.pelmora": new Uint8Array(file) });
    t.native.answers.push("/home/ann/p.pelmora");
    await t.open();
    expect(t.editor.state.book.title).toBe(title);
  });

  it("reads a large file with a malformed sequence from the resizable buffer the bridge answers it on", async () => {
    // A web view's TextDecoder refuses a view of a resizable buffer, as the web's rules for byte
    // arguments say (node's takes one): the engine must decode a copy of its own.
    class WebViewDecoder extends TextDecoder {
      decode(input?: AllowSharedBufferSource, options?: TextDecodeOptions) {
        const buffer = input && ArrayBuffer.isView(input) ? input.buffer : input;
        if (buffer instanceof ArrayBuffer && buffer.resizable) throw new TypeError("The provided ArrayBuffer value must not be resizable");
        return super.decode(input, options);
      }
    }
    vi.stubGlobal("TextDecoder", WebViewDecoder);
    try {
      const file = new TextEncoder().encode(`{"title": "\u0000Moths", "notes": "${"x".repeat(5 << 20)}"}`);
      file[file.indexOf(0)] = 0x80;
      const t = setUp(bookWith({}), { "/home/ann/p.pelmora": file });
      t.native.answers.push("/home/ann/p.pelmora");
      await t.open();
      expect(t.editor.state.toasts).toEqual(["Project opened"]);
      expect(t.editor.state.book.title).toBe("\ufffdMoths");
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
