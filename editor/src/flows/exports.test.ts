import { beforeAll, describe, expect, it } from "vitest";
import type { Book, Page } from "../../../engine/client";
import { createArtwork } from "../artwork/artwork";
import { fakeNative, fakeWindow, nodeEngine, nodeWorker, type NodeEngine } from "../testing/nodeEngine";
import { png } from "../testing/images";
import { exportCover, exportInterior } from "./exports";
import { pickCoverImage } from "./pickCoverImage";

let engine: NodeEngine;
beforeAll(async () => {
  engine = await nodeEngine();
});

const templates = (n: number): Page[] =>
  Array.from({ length: n }, (_, i) => ({ id: `t${i}`, kind: "template", name: "Lined", template: "lined" }));
const bookWith = (fields: Partial<Book>): Book => ({ ...engine.newBook(), ...fields });

function setUp(book: Book, files: Record<string, Uint8Array> = {}) {
  const native = fakeNative(files);
  const worker = nodeWorker(engine);
  const win = fakeWindow(book);
  const deps = { dialogs: native.dialogs, files: native.files, worker, window: win.setters };
  const artwork = createArtwork({ worker, engine, readFileBytes: native.readFileBytes, displayHandle: () => "blob:x" });
  return { native, worker, win, deps, artwork };
}

describe("proposed names", () => {
  it.each([
    ["", "book-interior-KDP.pdf", "book-digital.pdf", "book-cover-KDP.pdf"],
    ["   ", "book-interior-KDP.pdf", "book-digital.pdf", "book-cover-KDP.pdf"],
    ["Cats & Dogs: Vol. 2", "Cats  Dogs Vol 2-interior-KDP.pdf", "Cats  Dogs Vol 2-digital.pdf", "Cats  Dogs Vol 2-cover-KDP.pdf"],
  ])("title %j", async (title, kdp, digital, cover) => {
    const t = setUp(bookWith({ title, pages: templates(24), cover: { ...engine.newBook().cover, front: { id: "f", mime: "image/jpeg", pxW: 1, pxH: 1, url: "" } } }));
    t.native.answers.push(null, null, null);
    await exportInterior(t.deps, t.win.state.book, [], "kdp");
    await exportInterior(t.deps, t.win.state.book, [], "digital");
    await exportCover(t.deps, t.win.state.book);
    expect(t.native.asked.map((a) => a.options)).toEqual([kdp, digital, cover].map((defaultPath) => ({
      defaultPath,
      filters: [{ name: "PDF", extensions: ["pdf"] }],
    })));
    // cancelled: nothing shown, nothing written
    expect([t.win.state.busyLog, t.win.state.toasts, t.native.writes]).toEqual([[], [], []]);
  });
});

describe("the interior export", () => {
  it("reports every page while it builds, then the file and its size", async () => {
    const t = setUp(bookWith({ title: "Thirty", pages: templates(30) }));
    t.native.answers.push("/home/ann/Books/Thirty.pdf");
    await exportInterior(t.deps, t.win.state.book, [], "kdp");
    const pdf = t.native.fs.get("/home/ann/Books/Thirty.pdf")!;
    expect(new TextDecoder().decode(pdf.slice(0, 5))).toBe("%PDF-");
    expect(t.win.state.busyLog).toEqual([
      "Building PDF\u2026",
      ...Array.from({ length: 30 }, (_, i) => `Building PDF\u2026 ${i + 1}/30`),
      null,
    ]);
    const mb = Math.floor((pdf.length * 10 + 524288) / 1048576);
    expect(t.win.state.toasts).toEqual([`Saved Thirty.pdf (${Math.floor(mb / 10)}.${mb % 10} MB)`]);
  });

  it("stops before any dialog while the book has errors, in the kdp mode only", async () => {
    const book = bookWith({ pages: templates(3) });
    const errors = engine.preflight(book).filter((c) => c.level === "error");
    const t = setUp(book);
    t.native.answers.push("/home/ann/d.pdf");
    await exportInterior(t.deps, book, errors, "kdp");
    expect(t.native.asked).toEqual([]);
    expect(t.win.state.toasts).toEqual(["Fix the errors before exporting for KDP."]);
    await exportInterior(t.deps, book, errors, "digital");
    expect(t.native.writes.map((w) => w.path)).toEqual(["/home/ann/d.pdf"]);
  });

  it.each([
    ["the build", (t: ReturnType<typeof setUp>) => void (t.win.state.book.pages[0].image = { id: "gone", mime: "image/jpeg", pxW: 10, pxH: 10, url: "" }), /^Export failed: Error: /],
    ["the write", (t: ReturnType<typeof setUp>) => void (t.native.failWritesWith = "forbidden path: /x.pdf"), /^Export failed: forbidden path: \/x\.pdf$/],
  ])("a failure of %s shows its text and clears the busy box", async (_, breakIt, toast) => {
    const t = setUp(bookWith({ pages: [{ id: "i", kind: "image", name: "i.png", path: "/i.png" }, ...templates(2)] }));
    breakIt(t);
    t.native.answers.push("/x.pdf");
    await exportInterior(t.deps, t.win.state.book, [], "digital");
    expect(t.win.state.toasts).toHaveLength(1);
    expect(t.win.state.toasts[0]).toMatch(toast);
    expect(t.win.state.busyLog.at(-1)).toBe(null);
    expect(t.native.fs.has("/x.pdf")).toBe(false);
  });

  it("builds the Book of the press although the title changes meanwhile", async () => {
    const t = setUp(bookWith({ title: "Before", pages: templates(24) }));
    const pressed = t.win.state.book;
    t.native.answers.push("/home/ann/b.pdf");
    let release!: () => void;
    t.worker.gate = new Promise((r) => (release = r));
    const running = exportInterior(t.deps, pressed, [], "kdp");
    await new Promise((r) => setTimeout(r, 5));
    t.win.state.book = { ...t.win.state.book, title: "After" };
    release();
    await running;
    const text = new TextDecoder("latin1").decode(t.native.fs.get("/home/ann/b.pdf")!);
    // the PDF's Info title, as UTF-16BE with its byte-order mark
    const infoTitle = (title: string) =>
      `/Title <FEFF${[...title].map((c) => c.charCodeAt(0).toString(16).toUpperCase().padStart(4, "0")).join("")}>`;
    expect(text).toContain(infoTitle("Before"));
    expect(text).not.toContain(infoTitle("After"));
  });
});

describe("the cover", () => {
  it("asks for a front image first, then writes the file", async () => {
    const t = setUp(bookWith({ title: "Moths", pages: templates(24) }), { "/home/ann/front.png": png(40, 60) });
    await exportCover(t.deps, t.win.state.book);
    expect(t.win.state.toasts).toEqual(["Add a front cover image first."]);

    t.native.answers.push("/home/ann/front.png");
    await pickCoverImage({ dialogs: t.native.dialogs, artwork: t.artwork, filters: engine, window: t.win.setters }, "front");
    expect(t.win.state.book.cover.frontPath).toBe("/home/ann/front.png");
    expect(t.win.state.book.cover.front?.pxW).toBe(40);

    t.native.answers.push("/home/ann/Moths-cover-KDP.pdf");
    await exportCover(t.deps, t.win.state.book);
    expect(t.win.state.busyLog).toEqual(["Building cover\u2026", null]);
    expect(t.win.state.toasts.at(-1)).toBe("Saved Moths-cover-KDP.pdf");
    expect(t.native.fs.has("/home/ann/Moths-cover-KDP.pdf")).toBe(true);
  });

  it.each([
    ["an undecodable file", "/home/ann/bad.png"],
    ["a missing file", "/home/ann/none.png"],
    ["a list of paths", ["/home/ann/bad.png"]],
    ["a cancelled dialog", null],
  ])("a pick of %s changes nothing and shows nothing", async (_, answer) => {
    const t = setUp(bookWith({}), { "/home/ann/bad.png": new Uint8Array([9, 9, 9]) });
    const before = t.win.state.book;
    t.native.answers.push(answer);
    await pickCoverImage({ dialogs: t.native.dialogs, artwork: t.artwork, filters: engine, window: t.win.setters }, "back");
    expect(t.win.state.book).toBe(before);
    expect([t.win.state.busyLog, t.win.state.toasts]).toEqual([[], []]);
  });
});
