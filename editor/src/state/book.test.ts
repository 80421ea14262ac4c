// The Book's pure helpers: inch texts, the Interior tab's texts, and the names and sizes the
// flows show.
import { beforeAll, describe, expect, it } from "vitest";
import type { Book, Page } from "../../../engine/client";
import { nodeEngine, type NodeEngine } from "../testing/nodeEngine";
import { cleanedTitle, countText, digitalExportHint, kdpExportHint, megabytes } from "./book";

let engine: NodeEngine;
beforeAll(async () => {
  engine = await nodeEngine();
});

const image = (id: string): Page => ({ id, kind: "image", name: `${id}.png`, path: `/${id}.png` });
const template = (id: string, kind = "title"): Page => ({ id, kind: "template", name: id, template: kind });
const bookOf = (pages: Page[], blankAfterEach: boolean): Book => ({ ...engine.newBook(), pages, blankAfterEach });

describe("formatInches", () => {
  it.each([
    [8.5, "8.5"], [11, "11"], [8.625, "8.625"], [0.2252, "0.225"], [17.4752, "17.475"], [0.0625, "0.063"],
    [0, "0"], [7.8125, "7.813"], [0.375, "0.375"], [0.1, "0.1"],
  ])("%d reads %s", (x, text) => {
    expect(engine.formatInches(x)).toBe(text);
  });
});

describe("texts of the Interior tab", () => {
  it.each([
    [[], false, "0 pages"],
    [[template("T")], false, "1 page"],
    [[image("I"), template("T")], true, "2 pages \u00b7 3 with blanks"],
    [[], true, "0 pages \u00b7 0 with blanks"],
  ] as const)("count text %#", (pages, blanks, text) => {
    const book = bookOf([...pages], blanks);
    expect(countText(book, engine.printPageCount(book))).toBe(text);
  });

  it("export hints", () => {
    const inches = engine.formatInches;
    expect(kdpExportHint({ w: 8.625, h: 11.25 }, 1, inches)).toBe('8.625 \u00d7 11.25", 1 pages, 300 DPI, images embedded.');
    const trim = engine.trimSizes.find((t) => t.id === "6x9")!;
    expect(digitalExportHint(trim, false, inches)).toBe('6 \u00d7 9", no bleed.');
    expect(digitalExportHint(trim, true, inches)).toBe('6 \u00d7 9", no bleed, blank pages included.');
  });
});

describe("names and sizes of the flows", () => {
  it.each([
    ["", "book"],
    ["   ", "book"],
    ["Cats & Dogs: Vol. 2", "Cats  Dogs Vol 2"],
    ["  My_book-1  ", "My_book-1"],
    ["\u00e9t\u00e9 \u732b", "t"],
    ["\u732b\u732b", "book"],
  ])("cleaned title of %j is %j", (title, cleaned) => {
    expect(cleanedTitle(title)).toBe(cleaned);
  });

  it.each([
    [262_144, "0.3"], [52_428, "0.0"], [52_429, "0.1"], [0, "0.0"], [1_048_576, "1.0"], [157_286_400, "150.0"],
  ])("%d bytes read %s MB", (bytes, text) => {
    expect(megabytes(bytes)).toBe(text);
  });
});
