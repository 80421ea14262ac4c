// The PDF builders in WebAssembly: an interior of 200 distinct 2550 x 3300 JPEGs (no resampling)
// against the floor of copying the same JPEG bytes into one buffer, a 600-page book of one template
// kind, and a resampling-heavy "digital" book, beside the native figures (pdf_bench). Memory: how
// much the wasm heap grows while building (the file itself is one Uint8Array outside the heap).
// Figures of one run, never a pass or a fail.
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { noisyPng, variant } = require("./lib/pages.cjs");

const root = path.join(__dirname, "../..");
const MB = 1e6;

function best(fn, rounds) {
  let min = Infinity;
  for (let i = 0; i < rounds; i++) {
    const t0 = performance.now();
    fn(i);
    min = Math.min(min, performance.now() - t0);
  }
  return min;
}

function nativeFigures() {
  const bin = path.join(root, "build/native/pdf/bench/pdf_bench");
  try {
    const out = execFileSync(bin, ["--benchmark_format=json", "--benchmark_filter=CopyJpegBytes|Interior200Jpegs/|Interior600"],
      { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"], maxBuffer: 1 << 24 });
    const json = JSON.parse(out.slice(0, out.lastIndexOf("}") + 1));
    return Object.fromEntries(json.benchmarks.map((b) => [b.name.split("/")[0], b]));
  } catch {
    return {};
  }
}

(async () => {
  const e = await require(path.join(root, "build/engine/node.cjs"))();
  const heap = () => e.HEAP8.buffer.byteLength;
  const imagePage = (id, image) => ({ id, kind: "image", name: id, path: `/art/${id}.jpg`, image });

  const base = e.assetBytes(e.importImageBytes("/art/base.png", noisyPng(2550, 3300, 10)));
  const jpegs = Array.from({ length: 200 }, (_, i) => variant(base, i));
  const total = jpegs.reduce((n, j) => n + j.length, 0);
  const assets = jpegs.map((j, i) => e.importImageBytes(`/art/p${i}.jpg`, j));
  const book = { ...e.newBook(), pages: assets.map((a, i) => imagePage(`p${i}`, a)) };

  // The floor and the build take turns, so that both see the same load on the machine.
  let copyMs = Infinity;
  let buildMs = Infinity;
  let size = 0;
  const heapBefore = heap();
  for (let round = 0; round < 5; round++) {
    copyMs = Math.min(copyMs, best(() => {
      const out = new Uint8Array(total);
      let at = 0;
      for (const j of jpegs) out.set(j, at), (at += j.length);
    }, 1));
    buildMs = Math.min(buildMs, best(() => (size = e.buildInteriorPdf(book, { mode: "kdp" }).length), 1));
  }
  const heapGrowth = heap() - heapBefore;

  const templates = { ...e.newBook(), pages: Array.from({ length: 600 }, (_, i) =>
    (i % 2 ? { id: `x${i}`, kind: "template", name: "empty" } : { id: `t${i}`, kind: "template", name: "Lined", template: "lined" })) };
  e.buildInteriorPdf(templates, { mode: "kdp" }); // draws the one lined rendering
  const templateMs = best(() => e.buildInteriorPdf(templates, { mode: "kdp" }), 5);

  for (const a of assets) e.releaseAsset(a.id);
  const large = e.assetBytes(e.resampleImage(e.importImageBytes("/art/large.png", noisyPng(1275, 1650, 10)), 5100, 6600));
  const largeAssets = Array.from({ length: 4 }, (_, i) => e.importImageBytes(`/art/l${i}.jpg`, variant(large, i)));
  const heavy = { ...e.newBook(), pages: largeAssets.map((a, i) => imagePage(`l${i}`, a)) };
  const heavyMs = best(() => e.buildInteriorPdf(heavy, { mode: "digital", resample: true }), 1);

  const native = nativeFigures();
  const nativeMs = (name) => (native[name] ? native[name].real_time : undefined);
  const fmt = (ms) => (ms === undefined ? "        -" : ms.toFixed(1).padStart(9));
  console.log(`pdf (wasm in node)                                   wasm ms  native ms`);
  console.log(`copy ${(total / MB).toFixed(1)} MB of JPEG bytes into one buffer          ${fmt(copyMs)}  ${fmt(nativeMs("BM_CopyJpegBytes"))}`);
  console.log(`interior, 200 distinct 2550 x 3300 JPEGs              ${fmt(buildMs)}  ${fmt(nativeMs("BM_Interior200Jpegs"))}`);
  console.log(`  wasm build / wasm copy: ${(buildMs / copyMs).toFixed(2)}; file ${(size / MB).toFixed(1)} MB;` +
    ` wasm heap growth while building ${(heapGrowth / MB).toFixed(1)} MB (${(heapGrowth / total).toFixed(3)} x the JPEG bytes)`);
  console.log(`interior, 600 pages of one template kind and empties  ${fmt(templateMs)}  ${fmt(nativeMs("BM_Interior600Template"))}`);
  console.log(`interior "digital", 4 x 5100 x 6600 resampled          ${fmt(heavyMs)}`);
  console.log(`peak resident memory of this process: ${(process.resourceUsage().maxRSS / 1024).toFixed(0)} MiB` +
    ` (the JPEGs live twice here: in the wasm heap and as the floor's JS copies)`);
})();
