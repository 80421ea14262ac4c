// What an export worker is told and handed: which images an interior build resamples (the worked
// figures of the builder, checked against the sizes it embeds), and a copy resampled elsewhere
// taking the place of the build's own.
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const loadEngine = require("./engine.cjs");

const fresh = () => require(path.join(__dirname, "../../build/engine/node.cjs"))();
const described = (id, pxW, pxH) => ({ id, mime: "image/jpeg", pxW, pxH, url: "" });
const imagePage = (i, image) => ({ id: `p${i}`, kind: "image", name: `${i}.jpg`, path: `/a/${i}.jpg`, image });
const lined = (i) => ({ id: `t${i}`, kind: "template", name: "Lined", template: "lined" });

test("the images an interior build resamples, once each, where it first meets them", async () => {
  const e = await loadEngine();
  // 8.5 × 11 in with 100 printed pages: the builder's worked figures
  const book = (bleed, pages) => ({ ...e.newBook(), bleed, pages: [...pages, ...Array.from({ length: 100 - pages.length }, (_, i) => lined(i))] });
  const cases = [
    ["kdp", false, [[2550, 3300]], [[2363, 3057, 0]]],
    ["kdp", false, [[3000, 3000]], [[2363, 2363, 0]]],
    ["kdp", true, [[2588, 3375]], []],
    // with bleed the box is the whole page: twice the bleed size comes down to it
    ["kdp", true, [[5176, 6750]], [[2588, 3374, 0]]],
    ["digital", false, [[2550, 3300]], []],
    ["digital", true, [[5100, 6600]], [[2550, 3300, 0]]],
    // the 5 % threshold is strict: 2677 is kept, 2678 reduced
    ["digital", false, [[2677, 3465], [2678, 3466]], [[2550, 3300, 1]]],
  ];
  for (const [mode, bleed, sizes, expected] of cases) {
    const pages = sizes.map(([w, h], i) => imagePage(i, described(`s${i}`, w, h)));
    const plan = e.interiorResamples(book(bleed, pages), mode);
    assert.equal(plan.total, 100);
    assert.deepEqual(plan.resamples.map((r) => [r.w, r.h, r.entry]), expected, `${mode} ${bleed} ${sizes}`);
  }
  // a shared asset once, at its first page; a page without an image (a blank still follows it) and
  // the inserted blanks skipped
  const shared = described("shared", 5100, 6600);
  const plan = e.interiorResamples(
    { ...e.newBook(), blankAfterEach: true, pages: [imagePage(0, undefined), lined(1), imagePage(2, shared), imagePage(3, shared)] },
    "digital",
  );
  assert.deepEqual(plan, { total: 7, resamples: [{ id: "shared", w: 2550, h: 3300, entry: 3 }] });
});

test("a copy resampled on another instance is the one the build embeds, and the build's own otherwise", async () => {
  const e = await loadEngine();
  const { makePng } = require("./png.cjs");
  const art = e.importImageBytes("/a/big.png", new Uint8Array(makePng(1700, 2400, (x, y) => [(x * 7) % 256, (y * 3) % 256, 90, 255])));
  const bytes = e.assetBytes(art);
  const book = { ...e.newBook(), trim: "5x8", pages: [imagePage(0, art), ...Array.from({ length: 23 }, (_, i) => lined(i))] };
  const alone = e.buildInteriorPdf(book, { mode: "digital", resample: true });

  const [builder, resampler] = await Promise.all([fresh(), fresh()]);
  builder.putAsset(art, bytes);
  const [job] = builder.interiorResamples(book, "digital").resamples;
  assert.deepEqual([job.w, job.h], [1500, 2118]);
  const copy = resampler.resampleBytes(art, bytes, job.w, job.h);
  assert.deepEqual([copy.asset.pxW, copy.asset.pxH], [1500, 2118]);
  builder.putResampledAsset(art.id, job.w, job.h, copy.asset, copy.bytes);
  assert.deepEqual(builder.buildInteriorPdf(book, { mode: "digital", resample: true }), alone);
  // the copy was taken: the next build resamples by itself, to the same bytes
  assert.deepEqual(builder.buildInteriorPdf(book, { mode: "digital", resample: true }), alone);
  // a copy handed in under that size is what gets embedded, so the build does take it
  const other = resampler.resampleBytes(art, bytes, 1500, 2000);
  builder.putResampledAsset(art.id, job.w, job.h, other.asset, other.bytes);
  assert.notDeepEqual(builder.buildInteriorPdf(book, { mode: "digital", resample: true }), alone);
});

test("an interior build taken in steps, each copy handed in before its entry, is the whole build's file", async () => {
  const e = await loadEngine();
  const { makePng } = require("./png.cjs");
  const art = e.importImageBytes("/a/wide.png", new Uint8Array(makePng(1700, 2400, (x, y) => [(x * 5) % 256, 40, (y * 9) % 256, 255])));
  // the resampled image shared by two pages, a template between them and one after
  const book = {
    ...e.newBook(),
    trim: "5x8",
    blankAfterEach: true,
    pages: [lined(0), imagePage(1, art), lined(2), imagePage(3, art), ...Array.from({ length: 20 }, (_, i) => lined(i + 4))],
  };
  const alone = e.buildInteriorPdf(book, { mode: "digital", resample: true });

  const [builder, resampler] = await Promise.all([fresh(), fresh()]);
  assert.throws(() => builder.addInteriorEntries(1, null), /no interior build begun/);
  // the image stands in the builder without its bytes: only its copy is embedded
  builder.putAsset(art, new Uint8Array(0));
  const total = builder.beginInteriorBuild(book, { mode: "digital", resample: true });
  const [job] = builder.interiorResamples(book, "digital").resamples;
  assert.deepEqual([total, job.entry], [26, 1]);
  const heard = [];
  const progress = (done, all) => heard.push(`${done}/${all}`);
  assert.equal(builder.addInteriorEntries(job.entry, progress), 1);
  const copy = resampler.resampleBytes(art, e.assetBytes(art), job.w, job.h);
  builder.putResampledAsset(art.id, job.w, job.h, copy.asset, copy.bytes);
  assert.equal(builder.addInteriorEntries(5, progress), 5);
  assert.throws(() => builder.finishInteriorBuild(), /entries still to add/);
  assert.equal(builder.addInteriorEntries(total + 10, null), total);
  assert.deepEqual(builder.finishInteriorBuild(), alone);
  assert.deepEqual(heard, ["1/26", "2/26", "3/26", "4/26", "5/26"]);
  // the build is let go with its file
  assert.throws(() => builder.finishInteriorBuild(), /no interior build begun/);
});
