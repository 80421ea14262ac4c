// The page preview and the cover view in Chromium, against the built page with a fake native side.
import { after, describe, test } from "node:test";
import assert from "node:assert/strict";
import { closeBrowser } from "./browser.mjs";
import { png, putFiles, answerDialogs } from "./fixtures.mjs";
import { button, openProject, withPage } from "./helpers.mjs";

after(closeBrowser);

const blank = (i) => ({ id: `blank-${i}`, kind: "template", name: "Blank page", template: "blank" });
const image = (id, path) => ({ id, kind: "image", name: path.split("/").pop(), path });
const project = (fields, pages) => ({ version: 1, title: "", trim: "8.5x11", bleed: false, paper: "white", ink: "bw", ...fields, pages });

// The preview's guides and artwork box as numbers: [x, y, width, height] in inches, top-down.
const drawing = (page) =>
  page.$eval(".preview-svg", (svg) => {
    const box = (el) => el && ["x", "y", "width", "height"].map((a) => Number(el.getAttribute(a)));
    return {
      viewBox: svg.getAttribute("viewBox"),
      bleed: box(svg.querySelector(".g-bleed")),
      trim: box(svg.querySelector(".g-trim")),
      safe: box(svg.querySelector(".g-safe")),
      image: box(svg.querySelector("image")),
      aspect: svg.querySelector("image")?.getAttribute("preserveAspectRatio"),
    };
  });
const caption = (page) => page.locator(".preview + .hint").textContent();

function near(actual, expected, what) {
  assert.equal(actual.length, expected.length, what);
  actual.forEach((v, i) => assert.ok(Math.abs(v - expected[i]) < 1e-3, `${what}: ${actual} against ${expected}`));
}

// Selects the nth cell and waits until the preview has drawn its artwork.
async function select(page, n) {
  await page.locator(".grid li:not(.gap)").nth(n).click();
  await page.locator(".preview-svg image").waitFor();
}

// Clicks the nth cell, waits until the preview has drawn a picture, and tells every state the
// preview went through on the way: the picture it drew (null for none) and whether its loading
// bar showed, each time the document changed.
const clickAndWatch = (page, n) =>
  page.evaluate(
    (i) =>
      new Promise((done) => {
        const states = [];
        const look = () => {
          const href = document.querySelector(".preview-svg image")?.getAttribute("href") ?? null;
          states.push({ href, loading: document.querySelector(".preview .preview-loading") !== null });
          if (href) {
            observer.disconnect();
            done(states);
          }
        };
        const observer = new MutationObserver(look);
        observer.observe(document.querySelector(".app"), { subtree: true, childList: true, attributes: true });
        document.querySelectorAll(".grid li:not(.gap)")[i].click();
      }),
    n,
  );

describe("the page preview", () => {
  test("is the selected page's own: the loading bar until its artwork is drawn, never another page's", () =>
    withPage({}, async (page) => {
      await putFiles(page, { "/home/ann/a.png": png(85, 110, [200, 40, 40]), "/home/ann/b.png": png(85, 110, [40, 200, 40]) });
      await openProject(page, project({}, [image("a", "/home/ann/a.png"), blank(0), image("b", "/home/ann/b.png")]));
      const hrefs = [];
      for (const n of [0, 1, 2, 1, 0]) {
        const states = await clickAndWatch(page, n);
        const href = states.at(-1).href;
        assert.deepEqual(states.slice(0, -1).filter((s) => s.href !== null || !s.loading), [], `page ${n}: nothing but the loading bar before its own picture`);
        assert.ok(states.length > 1, `page ${n}: the loading bar showed`);
        assert.equal(states.at(-1).loading, false);
        hrefs.push(href);
      }
      assert.equal(new Set(hrefs.slice(0, 3)).size, 3, "three pages, three pictures");
      assert.deepEqual(hrefs.slice(3), [hrefs[1], hrefs[0]]);
    }));

  test("places the artwork and the guides as the kdp export does, bleed off and on, both sides", () =>
    withPage({}, async (page) => {
      await putFiles(page, { "/home/ann/a.png": png(850, 1100), "/home/ann/b.png": png(850, 1100) });
      // two image pages and 98 blanks: 100 printed pages
      const pages = [image("a", "/home/ann/a.png"), image("b", "/home/ann/b.png"), ...Array.from({ length: 98 }, (_, i) => blank(i))];
      await openProject(page, project({}, pages));

      await select(page, 0);
      let d = await drawing(page);
      assert.equal(d.viewBox, "0 0 8.5 11");
      assert.equal(d.bleed, null);
      near(d.trim, [0, 0, 8.5, 11], "trim on the sheet's edge");
      near(d.safe, [0.375, 0.25, 7.875, 10.5], "right-hand safe area");
      near(d.image, [0.375, 0.25 + (10.5 - 10.191176) / 2, 7.875, 10.191176], "image contained in the safe area");
      assert.equal(d.aspect, "none");
      assert.equal(await caption(page), 'Right-hand page \u00b7 gutter 0.375" \u00b7 100 DPI \u26a0 \u00b7 850 \u00d7 1100 px');

      await select(page, 1);
      d = await drawing(page);
      near(d.safe, [0.25, 0.25, 7.875, 10.5], "left-hand safe area");
      assert.match(await caption(page), /^Left-hand page \u00b7 gutter 0\.375"/);

      await page.getByLabel("Bleed (art runs to the edge)").check();
      d = await drawing(page);
      assert.equal(d.viewBox, "0 0 8.625 11.25");
      near(d.bleed, [0.01, 0.01, 8.605, 11.23], "bleed guide");
      near(d.trim, [0.125, 0.125, 8.5, 11], "left-hand trim");
      // contained in the whole sheet, as the PDF draws it: past every trim edge
      near(d.image, [0, (11.25 - 11.161765) / 2, 8.625, 11.161765], "image contained in the sheet");
      await select(page, 0);
      near((await drawing(page)).trim, [0, 0.125, 8.5, 11], "right-hand trim");

      // a template page covers the whole sheet and its caption has no resolution
      await select(page, 2);
      await page.locator(".preview-svg image").waitFor();
      near((await drawing(page)).image, [0, 0, 8.625, 11.25], "template artwork");
      assert.equal(await caption(page), 'Right-hand page \u00b7 gutter 0.375"');

      // the selection and its preview survive a trip to the Cover tab
      await button(page, "Cover").click();
      await button(page, "Interior").click();
      assert.equal(await caption(page), 'Right-hand page \u00b7 gutter 0.375"');
    }));

  test("rounds the resolution half up against the trim: 1617 px is 270 DPI, 1616 px 269 with the mark", () =>
    withPage({}, async (page) => {
      await putFiles(page, { "/home/ann/w1617.png": png(1617, 2426), "/home/ann/w1616.png": png(1616, 2426) });
      await openProject(page, project({ trim: "6x9" }, [image("a", "/home/ann/w1617.png"), image("b", "/home/ann/w1616.png")]));
      await select(page, 0);
      assert.equal(await caption(page), 'Right-hand page \u00b7 gutter 0.375" \u00b7 270 DPI \u00b7 1617 \u00d7 2426 px');
      await select(page, 1);
      assert.equal(await caption(page), 'Left-hand page \u00b7 gutter 0.375" \u00b7 269 DPI \u26a0 \u00b7 1616 \u00d7 2426 px');
    }));
});

const coverFacts = (page) =>
  page.evaluate(() => {
    const svg = document.querySelector(".cover-svg");
    const text = svg.querySelector("text:not(.g-barcode-label)");
    const inspector = document.querySelector("aside.inspector");
    return {
      count: document.querySelector("main.cover .count").textContent,
      hint: document.querySelector("main.cover .hint").textContent,
      spineText: text && { text: text.textContent, size: Number(text.getAttribute("font-size")), transform: text.getAttribute("transform") },
      textDisabled: inspector.querySelector("input[type=text]").disabled,
      colorDisabled: inspector.querySelectorAll("input[type=color]")[1].disabled,
      placeholder: inspector.querySelector("input[type=text]").placeholder,
      spineHint: [...inspector.querySelectorAll(".hint")].map((h) => h.textContent),
      exportDisabled: [...inspector.querySelectorAll("button")].find((b) => b.textContent === "Cover PDF for KDP").disabled,
      label: svg.querySelector(".g-barcode-label")?.textContent,
    };
  });

describe("the cover view", () => {
  test("spine text from 79 printed pages; the fields and hints follow the count", () =>
    withPage({}, async (page) => {
      const cover = { spineColor: "#1e2a44", spineText: "MOTHS", spineTextColor: "#ffffff" };
      const pages78 = Array.from({ length: 78 }, (_, i) => blank(i));
      await openProject(page, { ...project({ title: "Moths" }, pages78), cover });
      await button(page, "Cover").click();
      let f = await coverFacts(page);
      assert.equal(f.spineText, null);
      assert.deepEqual([f.textDisabled, f.colorDisabled], [true, true]);
      assert.equal(f.spineHint[0], "Spine text needs at least 79 pages (you have 78).");
      assert.equal(f.label, "barcode (KDP adds it)");
      assert.equal(f.hint, 'Supply front and back artwork at 8.625 \u00d7 11.25" (trim + bleed). Leave the barcode zone free of important art \u2014 KDP prints its own barcode there with a white background, so don\'t draw a white box.');
      assert.equal(f.placeholder, "Moths");
      assert.equal(f.exportDisabled, true); // no front image

      await button(page, "Interior").click();
      await page.locator(".menu").hover();
      await button(page, "Blank page").click();
      await button(page, "Cover").click();
      f = await coverFacts(page);
      assert.equal(f.spineText.text, "MOTHS");
      assert.deepEqual([f.textDisabled, f.colorDisabled], [false, false]);
      assert.deepEqual(f.spineHint, ['17.428 \u00d7 11.25" single page, spine 0.178" for 79 pages on white paper.']);
    }));

  test("the spine text size at 100 pages, the 6 x 9 hint, the placeholder and the export button", () =>
    withPage({}, async (page) => {
      const cover = { spineColor: "#1e2a44", spineText: "MOTHS", spineTextColor: "#ffffff" };
      await openProject(page, { ...project({}, Array.from({ length: 100 }, (_, i) => blank(i))), cover });
      await button(page, "Cover").click();
      let f = await coverFacts(page);
      assert.equal(f.count, 'Full cover 17.475 \u00d7 11.25" \u00b7 spine 0.225"');
      assert.ok(Math.abs(f.spineText.size - 0.13512) < 1e-9, String(f.spineText.size));
      assert.match(f.spineText.transform, /^rotate\(90 /);
      assert.equal(f.placeholder, "Title");
      await page.getByRole("textbox", { name: "Title", exact: true }).fill("Night Moths");
      assert.equal((await coverFacts(page)).placeholder, "Night Moths");
      await page.getByLabel("Trim size").selectOption("6x9");
      assert.match((await coverFacts(page)).hint, /^Supply front and back artwork at 6\.125 \u00d7 9\.25" \(trim \+ bleed\)/);

      // a back image alone leaves the export disabled; the front enables it until a flow is busy
      await putFiles(page, { "/home/ann/back.png": png(60, 90), "/home/ann/front.png": png(60, 90), "/home/ann/x.png": png(4, 4) });
      await answerDialogs(page, "/home/ann/back.png");
      await button(page, "Back image\u2026").click();
      await page.locator(".cover-svg image").waitFor();
      assert.equal((await coverFacts(page)).exportDisabled, true);
      await answerDialogs(page, "/home/ann/front.png");
      await button(page, "Front image\u2026").click();
      await page.waitForFunction(() => document.querySelectorAll(".cover-svg image").length === 2);
      assert.deepEqual(await page.$$eval(".cover-svg image", (imgs) => imgs.map((i) => i.getAttribute("preserveAspectRatio"))),
        ["xMidYMid slice", "xMidYMid slice"]);
      f = await coverFacts(page);
      assert.equal(f.exportDisabled, false);
      await page.evaluate(() => window.__fake.hold("/home/ann/x.png"));
      await button(page, "Interior").click();
      await answerDialogs(page, ["/home/ann/x.png"]);
      await button(page, "Import images\u2026").click();
      await button(page, "Cover").click();
      assert.equal(await page.locator(".busy").textContent(), "Importing 1 image\u2026");
      assert.equal((await coverFacts(page)).exportDisabled, true);
      await page.evaluate(() => window.__fake.release("/home/ann/x.png"));
      await page.locator(".busy").waitFor({ state: "detached" });
      assert.equal((await coverFacts(page)).exportDisabled, false);
    }));
});
