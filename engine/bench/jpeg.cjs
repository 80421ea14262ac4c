// JPEG import and resampling in WebAssembly, each beside an anchor measured in the same run:
//   - the size of a 2550 x 3300 JPEG at import (the whole scan data walked, nothing transformed);
//   - 5100 x 6600 to 2550 x 3300 (import, resample, the new bytes) against Chromium's decode,
//     high-quality draw-down and JPEG encode at 0.8 of the same file (Debian's Chromium, headless);
//   - 2550 x 3300 to 2363 x 3057, what a KDP interior of 8.5 x 11 in makes of every such page
//     (each of an export's resamplers does this once an image), against the same Chromium path;
//   - a book of 200 distinct 2550 x 3300 JPEGs as a whole node process (start, import, PDF, write)
//     against img2pdf on the same files, when img2pdf is installed.
// Figures of one run, never a pass or a fail.
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { noisyPng, variant } = require("./lib/pages.cjs");

const root = path.join(__dirname, "../..");

function median(times) {
  const sorted = [...times].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function timed(fn, rounds) {
  await fn(); // warm-up: memory growth, first-use costs
  const times = [];
  for (let i = 0; i < rounds; i++) {
    const t0 = performance.now();
    await fn();
    times.push(performance.now() - t0);
  }
  return median(times);
}

// Chromium's own path for the same resample: decode, draw scaled with high smoothing, encode.
async function chromiumResample(jpeg, w, h, rounds) {
  let chromium;
  try {
    ({ chromium } = require("playwright-core"));
  } catch {
    return undefined;
  }
  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
  }).catch(() => undefined);
  if (!browser) return undefined;
  try {
    const page = await browser.newPage();
    return await page.evaluate(async ({ b64, w, h, rounds }) => {
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const once = async () => {
        const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/jpeg" }));
        const canvas = new OffscreenCanvas(w, h);
        const g = canvas.getContext("2d");
        g.imageSmoothingEnabled = true;
        g.imageSmoothingQuality = "high";
        g.drawImage(bitmap, 0, 0, w, h);
        bitmap.close();
        const blob = await canvas.convertToBlob({ type: "image/jpeg", quality: 0.8 });
        return (await blob.arrayBuffer()).byteLength;
      };
      await once();
      const times = [];
      for (let i = 0; i < rounds; i++) {
        const t0 = performance.now();
        await once();
        times.push(performance.now() - t0);
      }
      times.sort((a, b) => a - b);
      return times[Math.floor(times.length / 2)];
    }, { b64: Buffer.from(jpeg).toString("base64"), w, h, rounds });
  } finally {
    await browser.close();
  }
}

function processMs(command, args) {
  const t0 = performance.now();
  execFileSync(command, args, { stdio: "ignore" });
  return performance.now() - t0;
}

function hasImg2pdf() {
  try {
    execFileSync("img2pdf", ["--version"], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
}

(async () => {
  const e = await require(path.join(root, "build/engine/node.cjs"))();
  const page = e.assetBytes(e.importImageBytes("/art/page.png", noisyPng(2550, 3300, 10)));
  const importMs = await timed(() => e.releaseAsset(e.importImageBytes("/art/page.jpg", page).id), 15);

  const scan = e.assetBytes(e.resampleImage(e.importImageBytes("/art/small.png", noisyPng(1275, 1650, 10)), 5100, 6600));
  const resampleMs = await timed(() => {
    const source = e.importImageBytes("/art/scan.jpg", scan);
    const out = e.resampleImage(source, 2550, 3300);
    e.assetBytes(out);
    e.releaseAsset(out.id);
    e.releaseAsset(source.id);
  }, 5);
  const chromeMs = await chromiumResample(scan, 2550, 3300, 5);
  const kdpSource = e.importImageBytes("/art/page.jpg", page);
  const kdpMs = await timed(() => {
    const out = e.resampleImage(kdpSource, 2363, 3057);
    e.assetBytes(out);
    e.releaseAsset(out.id);
  }, 9);
  e.releaseAsset(kdpSource.id);
  const kdpChromeMs = await chromiumResample(page, 2363, 3057, 5);

  // The 200-page book, written to a folder of its own and read back by separate processes.
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "pelmora-bench-"));
  let bookMs, img2pdfMs, total = 0;
  try {
    const names = [];
    for (let i = 0; i < 200; i++) {
      const bytes = variant(page, i);
      total += bytes.length;
      const name = path.join(folder, `page-${String(i).padStart(3, "0")}.jpg`);
      fs.writeFileSync(name, bytes);
      names.push(name);
    }
    const script = path.join(__dirname, "process/book-from-jpegs.cjs");
    const runs = [];
    const anchors = [];
    const anchored = hasImg2pdf();
    // The two take turns, so that load on the machine hits both alike, and each starts with the
    // disk caught up (sync, untimed): else one pays for writing out what the other left in memory.
    for (let round = 0; round < 3; round++) {
      execFileSync("sync");
      runs.push(processMs(process.execPath, [script, folder, path.join(folder, "pelmora.pdf")]));
      execFileSync("sync");
      if (anchored) anchors.push(processMs("img2pdf", [...names, "-o", path.join(folder, "img2pdf.pdf")]));
    }
    bookMs = median(runs);
    img2pdfMs = anchored ? median(anchors) : undefined;
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }

  const fmt = (ms) => (ms === undefined ? "        -" : ms.toFixed(1).padStart(9));
  const ratio = (a, b) => (b === undefined ? "" : `   ${(a / b).toFixed(2)} x`);
  console.log("JPEG (wasm in node)                                       ms   anchor ms");
  console.log(`import 2550 x 3300 JPEG (${(page.length / 1e6).toFixed(1)} MB), size only      ${fmt(importMs)}`);
  console.log(`5100 x 6600 -> 2550 x 3300, import + resample + bytes ${fmt(resampleMs)}   ${fmt(chromeMs)}${ratio(resampleMs, chromeMs)}` +
    "   (anchor: Chromium decode, draw-down, JPEG 0.8)");
  console.log(`${"2550 x 3300 -> 2363 x 3057 (KDP), resample + bytes".padEnd(53)} ${fmt(kdpMs)}   ${fmt(kdpChromeMs)}${ratio(kdpMs, kdpChromeMs)}` +
    "   (anchor: the same in Chromium)");
  console.log(`book of 200 JPEGs (${(total / 1e6).toFixed(0)} MB) as a whole process       ${fmt(bookMs)}   ${fmt(img2pdfMs)}${ratio(bookMs, img2pdfMs)}` +
    `   (anchor: img2pdf${img2pdfMs === undefined ? ", not installed" : ""})`);
})();
