// Page artwork in WebAssembly: milliseconds per template page, PNG import and resample, beside the
// native figures of the same operations (artwork_bench) and the wasm/native ratio; then the peak
// memory of this process. Figures of one run, never a pass or a fail.
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { makePng } = require("../tests/png.cjs");

const root = path.join(__dirname, "../..");

// Line art on a transparent ground, the same picture as the native benchmark's.
function lineArt(w, h) {
  return makePng(w, h, (x, y) => {
    const d = Math.hypot(x - w / 2, y - h / 2) + 30 * Math.sin(x * 0.01) * Math.cos(y * 0.013);
    return [0, 0, 0, Math.abs((d % 90) - 45) < 4 ? 255 : 0];
  });
}

function median(fn, rounds) {
  fn(0); // warm-up: memory growth and first-use costs
  const times = [];
  for (let i = 1; i <= rounds; i++) {
    const t0 = performance.now();
    fn(i);
    times.push(performance.now() - t0);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

function nativeFigures() {
  const bin = path.join(root, "build/native/artwork/bench/artwork_bench");
  try {
    const out = execFileSync(bin, ["--benchmark_format=json", "--benchmark_filter=renderTemplateUncached|importPng|resampleLarge"],
      { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
    const json = JSON.parse(out.slice(0, out.lastIndexOf("}") + 1));
    return Object.fromEntries(json.benchmarks.map((b) => [b.name.replace(/\/min_warmup_time:.*/, ""), b.real_time]));
  } catch {
    return {};
  }
}

(async () => {
  const e = await require(path.join(root, "build/engine/node.cjs"))();
  const base = { ...e.newBook(), bleed: true, subtitle: "Fifty calm pages of flowers and vines", author: "Ada Wren" };
  const rows = [];
  for (const kind of ["lined", "grid", "dots", "title"]) {
    // A new title each round makes a new cache key, so every round draws and encodes.
    const ms = median((i) => e.renderTemplate(kind, { ...base, title: `The Enchanted Garden ${kind} ${i}` }, 24), 9);
    rows.push([`renderTemplate ${kind} (US Letter, bleed)`, ms, `renderTemplateUncached/${kind}`]);
  }
  const png = lineArt(2550, 3300);
  rows.push(["import 2550 x 3300 RGBA PNG", median(() => e.releaseAsset(e.importImageBytes("/art/page.png", png).id), 3), "importPng"]);
  const large = e.importImageBytes("/art/large.png", lineArt(5100, 6600));
  rows.push(["resample 5100 x 6600 to 2550 x 3300", median(() => e.releaseAsset(e.resampleImage(large, 2550, 3300).id), 3), "resampleLarge"]);

  const native = nativeFigures();
  console.log("artwork (wasm in node)                          wasm ms   native ms   wasm/native");
  for (const [name, ms, nativeName] of rows) {
    const n = native[nativeName];
    console.log(`${name.padEnd(46)} ${ms.toFixed(1).padStart(9)} ${n ? n.toFixed(1).padStart(11) : "          -"} ${n ? (ms / n).toFixed(2).padStart(13) : ""}`);
  }
  console.log(`peak memory of the node process: ${(process.resourceUsage().maxRSS / 1024).toFixed(0)} MB`);
})();
