// The PDF builders through the WebAssembly engine, read back with poppler and qpdf: a book made of
// imported bytes and rendered templates becomes an interior and a cover that both tools accept.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { spawnSync } = require("node:child_process");
const loadEngine = require("./engine.cjs");
const { makePng } = require("./png.cjs");

const dir = fs.mkdtempSync(path.join(os.tmpdir(), "pelmora-engine-pdf-"));
test.after(() => fs.rmSync(dir, { recursive: true, force: true }));

let serial = 0;
function writePdf(bytes) {
  const file = path.join(dir, `out-${++serial}.pdf`);
  fs.writeFileSync(file, bytes);
  return file;
}

// Runs a tool and fails on a non-zero exit or anything it says on standard error.
function run(tool, args) {
  const r = spawnSync(tool, args, { encoding: "utf8" });
  assert.equal(r.status, 0, `${tool} ${args.join(" ")}: ${r.stderr}${r.stdout}`);
  assert.equal(r.stderr, "", `${tool} warned`);
  return r.stdout;
}

function readBack(bytes) {
  assert.ok(bytes instanceof Uint8Array);
  const file = writePdf(bytes);
  run("qpdf", ["--check", file]);
  run("pdftoppm", ["-r", "10", "-png", file, path.join(dir, `page-${serial}`)]);
  const info = Object.fromEntries(run("pdfinfo", [file]).split("\n").filter(Boolean)
    .map((line) => [line.slice(0, line.indexOf(":")), line.slice(line.indexOf(":") + 1).trim()]));
  const images = run("pdfimages", ["-list", file]).split("\n").slice(2).filter(Boolean)
    .map((line) => line.trim().split(/\s+/)).map((c) => ({ page: +c[0], object: +c[10], w: +c[3], h: +c[4], enc: c[8] }));
  return { file, info, images };
}

const book = (e, fields) => ({ ...e.newBook(), ...fields });
const imagePage = (id, image) => ({ id, kind: "image", name: id, path: `/art/${id}`, image });
const templatePage = (id, kind) => ({ id, kind: "template", name: kind, template: kind });

// A JPEG asset of the given size in the worker's store, made from an imported PNG.
function jpegAsset(e, w, h) {
  const small = e.importImageBytes("/art/dot.png", makePng(8, 8, (x, y) => [(x * 32) & 255, (y * 32) & 255, 90, 255]));
  return e.resampleImage(small, w, h);
}

test("interior from imported bytes and templates, with progress", async () => {
  const e = await loadEngine();
  const a = e.importImageBytes("/art/a.png", makePng(255, 330, (x, y) => [x & 255, y & 255, 128, x < 20 ? 0 : 255]));
  const b = jpegAsset(e, 2550, 3300);
  const bk = book(e, {
    title: "Eulen f\u00fcr Kinder \u{1F989}", author: "Zo\u00eb", blankAfterEach: true,
    pages: [imagePage("a", a), templatePage("l", "lined"), imagePage("b", b), imagePage("b2", b)],
  });
  const progress = [];
  const pdf = e.buildInteriorPdf(bk, { mode: "kdp", resample: true, onProgress: (done, total) => progress.push([done, total]) });
  const { info, images } = readBack(pdf);
  assert.deepEqual(progress, [[1, 7], [2, 7], [3, 7], [4, 7], [5, 7], [6, 7], [7, 7]]);
  assert.equal(info.Pages, "7");
  assert.equal(info["Page size"], "612 x 792 pts (letter)");
  assert.equal(info.Title, "Eulen f\u00fcr Kinder \u{1F989}");
  assert.equal(info.Author, "Zo\u00eb");
  assert.equal(info.Producer, "Pelmora");
  // a (lossless JPEG of the PNG), the lined rendering, and b once, reduced to what the safe area needs.
  assert.deepEqual(images.map((i) => [i.page, i.w, i.h]), [[1, 255, 330], [3, 2550, 3300], [4, 2363, 3057], [6, 2363, 3057]]);
  assert.equal(images[2].object, images[3].object);
});

test("a Book handed to the engine while a build reports progress leaves the build's Book alone", async () => {
  const e = await loadEngine();
  const kinds = ["lined", "grid", "dots"];
  const bk = book(e, { title: "Three", pages: kinds.map((kind) => templatePage(kind, kind)) });
  const other = book(e, { trim: "5x8", pages: [templatePage("o", "title")] });
  // In node one instance answers both threads' calls: a view asking about another Book meanwhile.
  const pdf = e.buildInteriorPdf(bk, { mode: "kdp", onProgress: () => e.printPageCount({ ...other }) });
  const { info, images } = readBack(pdf);
  assert.equal(info["Page size"], "612 x 792 pts (letter)");
  assert.deepEqual(images.map((i) => [i.page, i.w, i.h]), [[1, 2550, 3300], [2, 2550, 3300], [3, 2550, 3300]]);
});

test("without resample every image keeps its own pixels and bytes", async () => {
  const e = await loadEngine();
  const big = jpegAsset(e, 2678, 3466);
  for (const options of [{ mode: "digital" }, { mode: "digital", resample: false }]) {
    const { file, images } = readBack(e.buildInteriorPdf(book(e, { pages: [imagePage("p", big)] }), options));
    assert.deepEqual(images.map((i) => [i.w, i.h, i.enc]), [[2678, 3466, "jpeg"]]);
    run("pdfimages", ["-j", file, path.join(dir, "img")]);
    assert.deepEqual(new Uint8Array(fs.readFileSync(path.join(dir, "img-000.jpg"))), e.assetBytes(big));
  }
  const { images } = readBack(e.buildInteriorPdf(book(e, { pages: [imagePage("p", big)] }), { mode: "digital", resample: true }));
  assert.deepEqual(images.map((i) => [i.w, i.h]), [[2550, 3300]]);
});

test("cover: spine text, art reduced to the panel, options optional", async () => {
  const e = await loadEngine();
  const pages = Array.from({ length: 100 }, (_, i) => templatePage(`t${i}`, "blank"));
  const front = jpegAsset(e, 5175, 6750);
  const bk = book(e, { title: "Owls", pages, cover: { ...e.newBook().cover, spineText: "HI", front, back: front } });
  const resampled = readBack(e.buildCoverPdf(bk, { resample: true }));
  assert.equal(resampled.info["Page size"], "1258.21 x 810 pts");
  assert.equal(resampled.info.Title, "Owls \u2014 cover");
  assert.equal(resampled.info.Author, undefined);
  assert.equal(resampled.info.Creator, undefined);
  assert.deepEqual(resampled.images.map((i) => [i.w, i.h]), [[2588, 3375], [2588, 3375]]);
  assert.equal(resampled.images[0].object, resampled.images[1].object);
  const text = run("pdftotext", ["-layout", resampled.file, "-"]);
  assert.match(text, /H\s*I/);
  // the spine text's font is embedded: pdffonts says "emb yes" for every font it lists
  const fonts = run("pdffonts", [resampled.file]).split("\n").slice(2).filter(Boolean);
  assert.equal(fonts.length, 1);
  assert.match(fonts[0], /^[A-Z]{6}\+NimbusSans-Bold\s+Type 1C\s+WinAnsi\s+yes yes/);
  assert.deepEqual(readBack(e.buildCoverPdf(bk)).images.map((i) => [i.w, i.h]), [[5175, 6750], [5175, 6750]]);
});

test("the first error ends the build as a JS Error", async () => {
  const e = await loadEngine();
  const bk = book(e, { pages: Array.from({ length: 80 }, (_, i) => templatePage(`t${i}`, "blank")) });
  bk.cover.spineText = "Bah\u00e7e \u011f";
  assert.throws(() => e.buildCoverPdf(bk), {
    message: "Helvetica-Bold cannot show \"\u011f\" (U+011F): WinAnsiEncoding has no code for it",
  });
  const unstored = { id: "never-stored", mime: "image/jpeg", pxW: 10, pxH: 10, url: "" };
  const seen = [];
  assert.throws(() => e.buildInteriorPdf(book(e, { pages: [templatePage("t", "blank"), imagePage("x", unstored)] }),
    { mode: "kdp", onProgress: (d) => seen.push(d) }), { message: "not a JPEG image: no start-of-image marker" });
  assert.deepEqual(seen, [1]);
});
