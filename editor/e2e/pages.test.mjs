// The editor window and the Interior tab in Chromium, against the built page with a fake native side.
import { after, describe, test } from "node:test";
import assert from "node:assert/strict";
import { closeBrowser } from "./browser.mjs";
import { answerDialogs, jpeg, png, putFiles } from "./fixtures.mjs";
import { addTemplate, button, checks, importFiles, names, specs, withPage } from "./helpers.mjs";

after(closeBrowser);

describe("the editor window", () => {
  test("a new window shows the specs and checks of a new book", () =>
    withPage({}, async (page) => {
      assert.equal(await page.locator(".brand").textContent(), "Pelmora");
      assert.deepEqual(await page.$$eval(".tabs button", (b) => b.map((x) => [x.textContent, x.className])), [
        ["Interior", "on"],
        ["Cover", ""],
      ]);
      assert.deepEqual(await specs(page), [
        ["Pages", "0"], ["PDF page", '8.5 \u00d7 11"'], ["Gutter", '0.375"'], ["Outside margin", '0.25"'], ["Spine", '0"'],
      ]);
      assert.deepEqual(await checks(page), [
        ["error", "The book has no pages yet."],
        ["warn", "No title set \u2014 the PDF metadata and cover will be blank."],
      ]);
      assert.equal(await page.locator(".count").textContent(), "0 pages");
      assert.equal(await page.locator(".empty").textContent(),
        "No pages yet.Import a folder of PNG or JPG artwork (they are sorted by filename), or add generated pages like lined, grid or a title page.");
      assert.equal(await page.locator(".inspector .hint").first().textContent(),
        "Select a page to see it with trim, bleed and safe-area guides.");
      for (const name of ["Interior PDF for KDP", "Digital PDF (Etsy download)"]) assert.ok(await button(page, name).isDisabled(), name);
      assert.ok(await button(page, "Open\u2026").isEnabled());
    }));

  test("typing a title and ticking bleed change the book at once", () =>
    withPage({}, async (page) => {
      await page.getByRole("textbox", { name: "Title", exact: true }).pressSequentially("Moths");
      assert.deepEqual(await checks(page), [["error", "The book has no pages yet."]]);
      await page.getByLabel("Bleed (art runs to the edge)").check();
      const s = Object.fromEntries(await specs(page));
      assert.deepEqual([s["PDF page"], s["Outside margin"], s.Gutter], ['8.625 \u00d7 11.25"', '0.375"', '0.375"']);
    }));

  test("the palette follows a dark appearance; the guides keep theirs", () =>
    withPage({ colorScheme: "dark" }, async (page) => {
      const colors = await page.evaluate(() => {
        const style = getComputedStyle(document.documentElement);
        return ["--bg", "--ink", "--accent", "--bleed", "--accent-ink"].map((v) => style.getPropertyValue(v).trim());
      });
      assert.deepEqual(colors, ["#1b1d21", "#eceef1", "#4d8dff", "#d92d20", "#ffffff"]);
      assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), "rgb(27, 29, 33)");
    }));
});

describe("the pages view", () => {
  test("imports in natural order with its busy text and toast", () =>
    withPage({}, async (page) => {
      const files = { "/home/ann/art/p10.png": png(60, 80), "/home/ann/art/p2.png": png(60, 80), "/home/ann/art/p1.png": png(60, 80) };
      await putFiles(page, files);
      await page.evaluate(() => window.__fake.hold("/home/ann/art/p2.png"));
      await answerDialogs(page, Object.keys(files));
      await button(page, "Import images\u2026").click();
      assert.equal(await page.locator(".busy").textContent(), "Importing 3 images\u2026");
      assert.ok(await button(page, "Interior PDF for KDP").isDisabled());
      // a template page added while the import runs stays where it was put
      await addTemplate(page, "Blank page");
      await page.evaluate(() => window.__fake.release("/home/ann/art/p2.png"));
      await page.locator(".toast").waitFor();
      assert.equal(await page.locator(".toast").textContent(), "Added 3 pages");
      assert.equal(await page.locator(".busy").count(), 0);
      assert.deepEqual(await names(page), ["Blank page", "p1.png", "p2.png", "p10.png"]);
      assert.equal(await page.locator(".count").textContent(), "4 pages");
      assert.deepEqual(await page.evaluate(() => window.__fake.asked), [
        { command: "dialog:open", options: { multiple: true, filters: [{ name: "Images", extensions: ["png", "jpg", "jpeg"] }] } },
      ]);
      await page.locator(".grid .thumb img").nth(3).waitFor();
    }));

  test("a cell shows a small copy of its picture, only once decoded; the preview the full picture", () =>
    withPage({}, async (page) => {
      // Every frame, each thumbnail must show either its loading bar or a picture already decoded.
      await page.evaluate(() => {
        window.__blank = 0;
        const look = () => {
          for (const thumb of document.querySelectorAll(".grid .thumb")) {
            const img = thumb.querySelector("img");
            if (img ? !(img.complete && img.naturalWidth > 0) : !thumb.querySelector(".thumb-loading")) window.__blank++;
          }
          requestAnimationFrame(look);
        };
        look();
      });
      await importFiles(page, { "/home/ann/big1.jpg": await jpeg(1700, 2200), "/home/ann/big2.jpg": await jpeg(1700, 2200, [200, 40, 40]) });
      await page.waitForFunction(() => document.querySelectorAll(".grid .thumb img").length === 2);
      const sizes = await page.$$eval(".grid .thumb img", (imgs) => imgs.map((i) => [i.naturalWidth, i.naturalHeight]));
      assert.deepEqual(sizes, [[198, 256], [198, 256]]);
      await page.locator(".grid li").first().click();
      await page.locator(".preview-svg image").waitFor();
      const full = await page.$eval(".preview-svg image", (i) => i.getAttribute("href"));
      const size = await page.evaluate((src) => new Promise((done) => {
        const img = new Image();
        img.onload = () => done([img.naturalWidth, img.naturalHeight]);
        img.src = src;
      }), full);
      assert.deepEqual(size, [1700, 2200]);
      assert.equal(await page.evaluate(() => window.__blank), 0);
    }));

  test("a cell's copy is as sharp as the window's pixel ratio, also after the window moves to another screen", async () => {
    const shownSizes = (page) => page.$$eval(".grid .thumb img", (imgs) => imgs.map((i) => [i.naturalWidth, i.naturalHeight]));
    const files = async () => ({ "/home/ann/big1.jpg": await jpeg(1700, 2200), "/home/ann/big2.jpg": await jpeg(2200, 1700) });
    const cases = [
      { ratio: 1, sizes: [[198, 256], [256, 198]], movedTo: 2, then: [[396, 512], [512, 396]] },
      { ratio: 2, sizes: [[396, 512], [512, 396]], movedTo: 1.5, then: [[297, 384], [384, 297]] },
    ];
    for (const { ratio, sizes, movedTo, then } of cases)
      await withPage({ deviceScaleFactor: ratio }, async (page) => {
        await importFiles(page, await files());
        await page.waitForFunction(() => document.querySelectorAll(".grid .thumb img").length === 2);
        assert.deepEqual(await shownSizes(page), sizes, `at ${ratio} pixels a point`);
        const devtools = await page.context().newCDPSession(page);
        // Chromium tells an emulated ratio only with a change of size.
        await devtools.send("Emulation.setDeviceMetricsOverride", { width: 1279, height: 820, deviceScaleFactor: movedTo, mobile: false });
        await page.waitForFunction(
          (width) => [...document.querySelectorAll(".grid .thumb img")].every((i) => i.naturalWidth === width || i.naturalHeight === width),
          then[0][1],
        );
        assert.deepEqual(await shownSizes(page), then, `moved from ${ratio} to ${movedTo} pixels a point`);
      });
  });

  test("the Add page list opens on hover and on keyboard focus", () =>
    withPage({}, async (page) => {
      const list = page.locator(".menu-list");
      assert.equal(await list.isVisible(), false);
      await page.locator(".menu > button").hover();
      assert.equal(await list.isVisible(), true);
      assert.deepEqual(await list.locator("button").allTextContents(), [
        "Blank page", "Lined (wide ruled)", 'Grid \u00bc"', 'Dot grid \u00bc"', "\u201cThis book belongs to\u201d",
        "Title page", "Copyright page", "Test your colors",
      ]);
      await page.mouse.move(0, 400);
      assert.equal(await list.isVisible(), false);
      await page.locator(".menu > button").focus();
      assert.equal(await list.isVisible(), true);
      await page.keyboard.press("Tab");
      await page.keyboard.press("Enter");
      assert.deepEqual(await names(page), ["Blank page"]);
      assert.equal(await page.locator(".grid li.sel .name").textContent(), "Blank page");
    }));

  test("front matter twice, row actions, duplicate, remove and drag", () =>
    withPage({}, async (page) => {
      await importFiles(page, { "/home/ann/a.jpg": await jpeg(40, 50) });
      await button(page, "Add front matter").click();
      await button(page, "Add front matter").click();
      assert.deepEqual(await names(page), [
        "Title page", "Copyright page", "\u201cThis book belongs to\u201d",
        "Title page", "Copyright page", "\u201cThis book belongs to\u201d", "a.jpg",
      ]);
      assert.equal(await page.locator(".grid li.sel").count(), 0);

      // a row action of an unselected cell does its action and selects nothing
      const cell = page.locator(".grid li").nth(6);
      await cell.hover();
      await cell.getByTitle("Move up").click();
      assert.equal((await names(page))[5], "a.jpg");
      assert.equal(await page.locator(".grid li.sel").count(), 0);
      await page.locator(".grid li").first().hover();
      await page.locator(".grid li").first().getByTitle("Move up").click(); // the first cell upwards: nothing
      assert.equal((await names(page))[0], "Title page");

      // a duplicate shares the artwork
      const image = page.locator(".grid li").nth(5);
      await image.hover();
      await image.getByTitle("Duplicate").click();
      assert.equal((await names(page))[6], "a.jpg");
      // the duplicate's cell shows its picture once its small copy is handed over, which may be
      // a moment after the click
      await page.waitForFunction(() => {
        const srcs = [...document.querySelectorAll(".grid li .thumb img")].map((i) => i.src);
        return srcs.length > 0 && srcs.filter((s) => s === srcs.at(-1)).length === 2;
      });

      // removing the selected page brings the hint back; removing another keeps the selection
      await page.locator(".grid li").nth(0).click();
      assert.equal(await page.locator(".preview-svg").count(), 1);
      await page.locator(".grid li").nth(1).hover();
      await page.locator(".grid li").nth(1).getByTitle("Remove").click();
      assert.equal(await page.locator(".grid li.sel .name").textContent(), "Title page");
      await page.locator(".grid li.sel").getByTitle("Remove").click();
      assert.equal(await page.locator(".grid li.sel").count(), 0);
      assert.equal(await page.locator(".inspector .hint").first().textContent(),
        "Select a page to see it with trim, bleed and safe-area guides.");

      // drag-and-drop: the first page onto the third
      const before = await names(page);
      await page.locator(".grid li").nth(0).dragTo(page.locator(".grid li").nth(2));
      assert.deepEqual(await names(page), [before[1], before[2], before[0], ...before.slice(3)]);
    }));

  test("four columns at 1280 px and two at 1024 px", async () => {
    for (const [width, columns] of [[1280, 4], [1024, 2]]) {
      await withPage({ viewport: { width, height: 820 } }, async (page) => {
        for (let i = 0; i < 6; i++) await addTemplate(page, "Blank page");
        const tops = await page.$$eval(".grid li", (cells) => cells.map((c) => c.getBoundingClientRect().top));
        assert.equal(tops.filter((t) => t === tops[0]).length, columns, `${width} px`);
      });
    }
  });
});
