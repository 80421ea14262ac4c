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

  it("keeps the module's functions and constants", () => {
    expect(engine.trimSizes[0].id).toBe("8.5x11");
    expect(engine.printPageCount({ ...engine.newBook(), pages: [] })).toBe(0);
  });
});
