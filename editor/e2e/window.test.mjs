import test from "node:test";
import assert from "node:assert/strict";
import { openPage } from "./browser.mjs";

test("a new window shows the brand and the KDP specs of a new book", async () => {
  const { page, errors, close } = await openPage();
  try {
    await page.locator(".specs dl").waitFor();
    assert.equal((await page.locator(".brand").textContent()).trim(), "Pelmora");
    const specs = await page.$$eval(".specs dl > div", (rows) =>
      rows.map((r) => [r.querySelector("dt").textContent, r.querySelector("dd").textContent]));
    assert.deepEqual(specs, [
      ["Pages", "0"],
      ["PDF page", "8.5 \u00d7 11\""],
      ["Gutter", "0.375\""],
      ["Outside margin", "0.25\""],
      ["Spine", "0\""],
    ]);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});
