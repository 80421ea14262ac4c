// A phone photo's EXIF orientation in Chromium: the PDF places a JPEG's pixels as stored, so the
// pages grid and the preview show them as stored too.
import { after, test } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { inflateSync } from "node:zlib";
import { closeBrowser } from "./browser.mjs";
import { importFiles, withPage } from "./helpers.mjs";

const require = createRequire(import.meta.url);
const { makePng } = require("../../engine/tests/png.cjs");

after(closeBrowser);

const red = [220, 30, 30];
const blue = [30, 30, 220];

// Red on the left half, blue on the right, 120 × 80 pixels as stored, with an APP1 Exif segment
// whose one entry is the orientation (0x0112) 6: shown turned a quarter clockwise, by a viewer
// that applies it.
async function sidewaysJpeg() {
  const engine = await require("../../build/engine/node.cjs")();
  const stored = engine.assetBytes(
    engine.importImageBytes("/fixture.png", makePng(120, 80, (x) => [...(x < 60 ? red : blue), 255])),
  );
  const tiff = [0x4d, 0x4d, 0, 0x2a, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0];
  const body = [...Buffer.from("Exif\0\0", "latin1"), ...tiff];
  const app1 = [0xff, 0xe1, (body.length + 2) >> 8, (body.length + 2) & 0xff, ...body];
  return Uint8Array.from([...stored.subarray(0, 2), ...app1, ...stored.subarray(2)]);
}

// The colour on screen at a point, from a one-pixel screenshot: whatever filter its only row
// takes, a one-pixel PNG holds its samples as they are.
async function colorAt(page, x, y) {
  const png = await page.screenshot({ clip: { x, y, width: 1, height: 1 } });
  const data = [];
  for (let at = 8; at < png.length; at += 12 + png.readUInt32BE(at))
    if (png.toString("latin1", at + 4, at + 8) === "IDAT") data.push(png.subarray(at + 8, at + 8 + png.readUInt32BE(at)));
  return [...inflateSync(Buffer.concat(data)).subarray(1, 4)];
}

const near = (actual, expected) => actual.every((v, i) => Math.abs(v - expected[i]) <= 24);

// In the stored picture the left quarter is red and the right blue all the way down; turned, the
// bottom would be blue on the left and the top red on the right. Looked at again until the picture
// is painted.
async function assertStoredWay(page, selector) {
  const box = await page.locator(selector).boundingBox();
  let seen;
  for (let tries = 0; tries < 50; tries++) {
    seen = [
      await colorAt(page, box.x + box.width * 0.25, box.y + box.height * 0.75),
      await colorAt(page, box.x + box.width * 0.75, box.y + box.height * 0.25),
    ];
    if (near(seen[0], red) && near(seen[1], blue)) return;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  assert.fail(`${selector}: lower left ${seen[0]}, upper right ${seen[1]}; stored, they are ${red} and ${blue}`);
}

test("a JPEG with an EXIF orientation shows as stored in the grid and the preview, as it prints", () =>
  withPage({}, async (page) => {
    await importFiles(page, { "/home/ann/phone.jpg": await sidewaysJpeg() });
    await page.locator(".grid li").first().click();
    await page.locator(".preview-svg image").waitFor();
    assert.match(await page.locator(".preview + .hint").textContent(), / \u00b7 120 \u00d7 80 px$/);

    // Drawn at the stored proportions. (naturalWidth and naturalHeight give the size turned by the
    // tag whatever image-orientation says, as the HTML standard has them, so they are not the test.)
    await page.waitForFunction(() => document.querySelector(".grid .thumb img")?.complete);
    const laidOut = await page.$eval(".grid .thumb img", (img) => [img.clientWidth, img.clientHeight]);
    assert.ok(Math.abs(laidOut[0] / laidOut[1] - 120 / 80) < 0.03, `the thumbnail's box ${laidOut}`);
    await assertStoredWay(page, ".grid .thumb img");

    const drawn = await page.$eval(".preview-svg image", (image) => [image.getAttribute("width"), image.getAttribute("height")].map(Number));
    assert.ok(Math.abs(drawn[0] / drawn[1] - 120 / 80) < 1e-6, `the preview's box ${drawn}`);
    await assertStoredWay(page, ".preview-svg image");
  }));
