// The page list's operations: drop and move, duplicate, remove, front matter first, and the
// natural order of file names.
import { describe, expect, it } from "vitest";
import type { Page } from "../../../engine/client";
import { addFrontMatter, deletePage, dropPage, duplicatePage, movePage, naturalOrder } from "./pages";

const templates = [
  { kind: "title", label: "Title page" },
  { kind: "copyright", label: "Copyright page" },
  { kind: "belongs", label: "\u201cThis book belongs to\u201d" },
];
const page = (id: string): Page => ({ id, kind: "template", name: id, template: "blank" });
const abcd = () => ["A", "B", "C", "D"].map(page);
const ids = (pages: Page[]) => pages.map((p) => p.id).join("");

describe("dropPage on [A, B, C, D]", () => {
  it.each([
    ["A", "C", "BCAD"], // dragged down: lands just after the target
    ["D", "B", "ADBC"], // dragged up: lands just before it
    ["B", "B", "ABCD"], // onto itself
    [null, "B", "ABCD"], // no drag
    ["X", "B", "ABCD"], // a page removed meanwhile
    ["A", "X", "ABCD"],
  ])("%s onto %s gives %s", (dragged, target, expected) => {
    expect(ids(dropPage(abcd(), dragged, target))).toBe(expected);
  });
});

describe("movePage", () => {
  it.each([
    ["A", -1, "ABCD"],
    ["D", 1, "ABCD"],
    ["B", -1, "BACD"],
    ["B", 1, "ACBD"],
    ["X", 1, "ABCD"],
  ] as const)("%s by %i gives %s", (id, delta, expected) => {
    expect(ids(movePage(abcd(), id, delta))).toBe(expected);
  });
});

describe("page list operations", () => {
  it("duplicates right after the page, sharing its artwork, with only the id new", () => {
    const image = { id: "asset-1", mime: "image/jpeg", pxW: 10, pxH: 20, url: "blob:x" };
    const pages: Page[] = [page("A"), { id: "B", kind: "image", name: "b.png", path: "/b.png", image }, page("C")];
    const next = duplicatePage(pages, "B", "B2");
    expect(ids(next)).toBe("ABB2C");
    expect(next[2]).toEqual({ ...pages[1], id: "B2" });
    expect(next[2].image).toBe(image);
    expect(duplicatePage(pages, "X", "X2")).toBe(pages);
  });

  it("removes by id and leaves the list alone for an unknown id", () => {
    expect(ids(deletePage(abcd(), "C"))).toBe("ABD");
    const pages = abcd();
    expect(deletePage(pages, "X")).toBe(pages);
  });

  it("puts front matter before everything, again on a second press", () => {
    const once = addFrontMatter([page("A")], ["1", "2", "3"], templates);
    const twice = addFrontMatter(once, ["4", "5", "6"], templates);
    expect(twice.map((p) => `${p.id}:${p.name}`)).toEqual([
      "4:Title page", "5:Copyright page", "6:\u201cThis book belongs to\u201d",
      "1:Title page", "2:Copyright page", "3:\u201cThis book belongs to\u201d", "A:A",
    ]);
    expect(twice.slice(0, 3).map((p) => p.template)).toEqual(["title", "copyright", "belongs"]);
  });
});

describe("naturalOrder", () => {
  it.each([
    [["p10.png", "p2.png", "p1.png"], ["p1.png", "p2.png", "p10.png"]],
    [["/a/page10.jpg", "/a/page9.jpg", "/a/Page1.jpg"], ["/a/Page1.jpg", "/a/page9.jpg", "/a/page10.jpg"]],
    [["/b/1.png", "/a/2.png"], ["/a/2.png", "/b/1.png"]], // whole paths compare
  ])("%j", (paths, sorted) => {
    expect(naturalOrder(paths)).toEqual(sorted);
  });
});
