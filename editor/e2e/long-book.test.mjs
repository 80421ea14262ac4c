// The page grid of a long book in Chromium: only the cells near the screen are in the document,
// and selection, numbering, row actions, drag and drop and keyboard focus behave as in a short one.
import { after, describe, test } from "node:test";
import assert from "node:assert/strict";
import { closeBrowser } from "./browser.mjs";
import { openProject, withPage } from "./helpers.mjs";

after(closeBrowser);

const length = 200_000;
const kinds = ["blank", "lined", "grid", "dots"];
const project = {
  version: 1,
  title: "",
  trim: "8.5x11",
  pages: Array.from({ length }, (_, i) => ({ id: `p${i + 1}`, kind: "template", name: `page ${i + 1}`, template: kinds[i % 4] })),
};

// The cells in the document: number, name and place (top and left against the grid's first row).
const cells = (page) =>
  page.$$eval(".grid > li:not(.gap)", (items) => {
    const grid = document.querySelector(".grid").getBoundingClientRect();
    const screen = document.querySelector("main.interior").getBoundingClientRect();
    const pad = parseFloat(getComputedStyle(document.querySelector(".grid")).paddingTop);
    return items.map((li) => {
      const r = li.getBoundingClientRect();
      return {
        id: li.dataset.id,
        num: Number(li.querySelector(".num").textContent),
        name: li.querySelector(".name").textContent,
        top: r.top - grid.top - pad,
        left: r.left - grid.left,
        height: r.height,
        onScreen: r.top >= screen.top + 60 && r.bottom <= screen.bottom,
      };
    });
  });
const scrollTo = (page, where) =>
  page.evaluate(async (y) => {
    const main = document.querySelector("main.interior");
    main.scrollTop = y === "end" ? main.scrollHeight : y;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  }, where);
const cell = (page, id) => page.locator(`.grid li[data-id="${id}"]`);
// Opening the book takes the page a few seconds of its own, more on a busy machine.
const openLongBook = (page) => {
  page.setDefaultTimeout(120_000);
  return openProject(page, project);
};

// Every cell in the document is where a grid of all cells would put it, numbered by its place.
function assertLaidOut(list, columns) {
  const pitch = list[columns].top - list[0].top;
  const firstRow = Math.round(list[0].top / pitch);
  list.forEach((c, k) => {
    const i = c.num - 1;
    assert.equal(c.id, `p${c.num}`, `cell ${k}`);
    assert.equal(i % columns, (k + firstRow * columns) % columns, `column of ${c.num}`);
    assert.ok(Math.abs(c.top - Math.floor(i / columns) * pitch) < 1, `row of ${c.num}: ${c.top} against ${Math.floor(i / columns) * pitch}`);
  });
}

describe("a grid of 200,000 pages", () => {
  test("holds only the cells near the screen, each in its place with its number, down to the last", () =>
    withPage({}, async (page) => {
      await openLongBook(page);
      assert.equal(await page.locator(".count").textContent(), `${length} pages`);
      let list = await cells(page);
      const columns = list.filter((c) => c.top === list[0].top).length;
      assert.equal(columns, 4);
      assert.ok(list.length < 200, `${list.length} cells in the document`);
      assert.deepEqual(list.slice(0, 3).map((c) => c.num), [1, 2, 3]);
      assertLaidOut(list, columns);

      // the grid is as tall as all its rows, so the scroll bar stands for the whole book
      const height = await page.$eval(".grid", (g) => g.getBoundingClientRect().height);
      const rows = Math.ceil(length / columns);
      const pitch = list[columns].top - list[0].top;
      assert.ok(Math.abs(height - (rows * pitch - (pitch - list[0].height)) - 4 - 24) < 2, `grid height ${height}`);

      await scrollTo(page, 1_000_000);
      list = await cells(page);
      assert.ok(list.length < 200 && list[0].num > 1000, `${list.length} cells from ${list[0].num}`);
      assertLaidOut(list, columns);

      await scrollTo(page, "end");
      list = await cells(page);
      assert.deepEqual(list.at(-1), { ...list.at(-1), num: length, name: `page ${length}` });
      assertLaidOut(list, columns);
      // the thumbnails near the screen get their pictures
      await page.waitForFunction(() => [...document.querySelectorAll(".grid .thumb")].every((t) => t.querySelector("img")));
    }));

  test("selection, row actions and drag and drop far down the book", () =>
    withPage({}, async (page) => {
      await openLongBook(page);
      await scrollTo(page, "end");
      const last = length;
      // selecting a cell; it stays selected when scrolled away and back
      await cell(page, `p${last - 5}`).click();
      assert.equal(await page.locator(".grid li.sel").getAttribute("data-id"), `p${last - 5}`);
      await page.locator(".preview-svg image").waitFor();
      await scrollTo(page, 0);
      assert.equal(await page.locator(".grid li.sel").count(), 0);
      await scrollTo(page, "end");
      assert.equal(await page.locator(".grid li.sel .num").textContent(), String(last - 5));

      // a row action of another cell: the last page moves up one, and the numbers follow the places
      await cell(page, `p${last}`).hover();
      await cell(page, `p${last}`).getByTitle("Move up").click();
      let list = await cells(page);
      assert.deepEqual(list.slice(-2).map((c) => [c.id, c.num]), [[`p${last}`, last - 1], [`p${last - 1}`, last]]);
      assert.equal(await page.locator(".grid li.sel").getAttribute("data-id"), `p${last - 5}`);
      await cell(page, `p${last - 1}`).hover();
      await cell(page, `p${last - 1}`).getByTitle("Remove").click();
      assert.equal(await page.locator(".count").textContent(), `${length - 1} pages`);
      await cell(page, `p${last - 2}`).hover();
      await cell(page, `p${last - 2}`).getByTitle("Duplicate").click();
      list = await cells(page);
      assert.deepEqual(list.slice(-3).map((c) => c.name), [`page ${last - 2}`, `page ${last - 2}`, `page ${last}`]);
      assert.deepEqual(list.slice(-3).map((c) => c.num), [length - 2, length - 1, length]);

      // dragging a page upwards onto another lands it just before
      await scrollTo(page, 500_000);
      list = (await cells(page)).filter((c) => c.onScreen);
      const [target, dragged] = [list[0], list[5]];
      await cell(page, dragged.id).dragTo(cell(page, target.id));
      const after = await cells(page);
      const at = (num) => after.find((c) => c.num === num).id;
      assert.deepEqual([at(target.num), at(target.num + 1), at(dragged.num)], [dragged.id, target.id, list[4].id]);
    }));

  test("keyboard focus stays in its cell while the grid scrolls far away", () =>
    withPage({}, async (page) => {
      await openLongBook(page);
      await cell(page, "p8").click();
      await cell(page, "p8").getByTitle("Move down").focus();
      await scrollTo(page, 2_000_000);
      assert.ok((await cells(page)).some((c) => c.num > 5000));
      assert.equal(await page.evaluate(() => `${document.activeElement.closest("li")?.dataset.id} ${document.activeElement.title}`), "p8 Move down");
      await page.keyboard.press("Enter");
      await scrollTo(page, 0);
      assert.deepEqual((await cells(page)).slice(6, 9).map((c) => c.id), ["p7", "p9", "p8"]);
    }));
});
