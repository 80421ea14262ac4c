// The main-thread client answers as the module does, from the Book's own pages and its summary.
import { createRequire } from "node:module";
import { beforeAll, describe, expect, it } from "vitest";
import { mainThreadEngine } from "./mainThread";
import type { Engine, Page, RawEngine } from "./types";

const require = createRequire(import.meta.url);
let engine: Engine;
beforeAll(async () => {
  engine = mainThreadEngine(await (require("../../build/engine/node.cjs") as () => Promise<RawEngine>)());
});

describe("the main-thread client", () => {
  it("answers the printed sequence with the Book's own Page objects", () => {
    const image = (id: string): Page => ({ id, kind: "image", name: `${id}.png`, path: `/${id}.png` });
    const title: Page = { id: "t", kind: "template", name: "Title", template: "title" };
    const pages = [title, image("a"), image("b")];
    const book = { ...engine.newBook(), blankAfterEach: true, pages };
    const sequence = engine.printSequence(book);
    expect(sequence.map((e) => e.side)).toEqual(["right", "left", "right", "left", "right"]);
    // Identity, not equality: React keys and memos see the objects the editor holds.
    expect(sequence.map((e) => e.page)).toEqual([title, pages[1], null, pages[2], null]);
    sequence.forEach((e, i) => expect(e.page).toBe([title, pages[1], null, pages[2], null][i]));
  });

  it("answers the questions of geometry and checks from a Book's summary as from the Book", async () => {
    const raw = (await (require("../../build/engine/node.cjs") as () => Promise<RawEngine>)()) as unknown as Record<string, (...a: unknown[]) => unknown>;
    const asked = engine as unknown as Record<string, (...a: unknown[]) => unknown>;
    const art = (pxW: number, pxH: number) => ({ id: `a${pxW}`, mime: "image/jpeg", pxW, pxH, url: "" });
    const image = (id: string, asset?: ReturnType<typeof art>): Page => ({ id, kind: "image", name: `${id}.png`, path: `/${id}.png`, ...(asset ? { image: asset } : {}) });
    const lined = (id: string): Page => ({ id, kind: "template", name: "Lined", template: "lined" });
    const books = [
      { ...engine.newBook(), pages: [] },
      { ...engine.newBook(), title: "  ", trim: "6x9", blankAfterEach: true, pages: [image("a", art(900, 1200)), image("b"), lined("c")] },
      { ...engine.newBook(), title: "Long", paper: "cream", ink: "color-premium", bleed: true, note: "kept", pages: Array.from({ length: 900 }, (_, i) => (i % 3 ? lined(`t${i}`) : image(`i${i}`, art(2550 + i, 3300)))) },
    ];
    for (const book of books) {
      const count = raw.printPageCount(book) as number;
      const questions: [string, unknown[]][] = [
        ["printPageCount", []], ["pageSideOf", [2]], ["preflight", []], ["printSequenceIndices", []], ["trimSizeOf", []], ["pdfPageSize", []],
        ["trimRect", ["left"]], ["safeArea", [count, "left"]], ["coverLayout", [count]], ["barcodeZone", []],
      ];
      for (const [fn, rest] of questions) expect([fn, asked[fn](book, ...rest)]).toEqual([fn, raw[fn](book, ...rest)]);
      expect(engine.templateCacheKey("title", book, count)).toBe(raw.templateCacheKey("title", book, count));
    }
  });

  it("keeps the module's functions and constants", () => {
    expect(engine.trimSizes[0].id).toBe("8.5x11");
    expect(engine.printPageCount({ ...engine.newBook(), pages: [] })).toBe(0);
  });
});
