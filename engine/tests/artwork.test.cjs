// Page artwork through the WebAssembly engine: the same answers as the native core.
const test = require("node:test");
const assert = require("node:assert/strict");
const loadEngine = require("./engine.cjs");
const { makePng } = require("./png.cjs");

const book = (e, fields) => ({ ...e.newBook(), ...fields });
const isJpeg = (b) => b[0] === 0xff && b[1] === 0xd8 && b[b.length - 2] === 0xff && b[b.length - 1] === 0xd9;

test("constants for the page", async () => {
  const e = await loadEngine();
  assert.deepEqual(e.pageTemplates.map((t) => t.kind),
    ["blank", "lined", "grid", "dots", "belongs", "title", "copyright", "testcolors"]);
  assert.equal(e.pageTemplates[2].label, "Grid \u00bc\"");
  assert.equal(e.pageTemplates[4].label, "\u201cThis book belongs to\u201d");
  assert.deepEqual(e.imageFileFilters, [{ name: "Images", extensions: ["png", "jpg", "jpeg"] }]);
  assert.equal(e.resampleQuality, 0.8);
});

test("every kind renders a JPEG of the page, cached by key", async () => {
  const e = await loadEngine();
  const b = book(e, { bleed: true, title: "Engine kinds", author: "Ada" });
  for (const { kind } of [...e.pageTemplates, { kind: "not-a-kind" }]) {
    const asset = e.renderTemplate(kind, b, 24);
    assert.deepEqual({ ...asset, id: undefined }, { id: undefined, mime: "image/jpeg", pxW: 2588, pxH: 3375, url: "" }, kind);
    assert.ok(isJpeg(e.assetBytes(asset)), kind);
  }
  // With what the page shows it by: the cached rendering's bytes and their display copy.
  const shown = e.renderTemplateWithCopy("dots", b, 24, 512);
  const dots = e.renderTemplate("dots", b, 24);
  assert.deepEqual(shown.asset, dots);
  assert.deepEqual(shown.bytes, e.assetBytes(dots));
  assert.deepEqual(shown.copy, e.displayCopy(e.assetBytes(dots), 512));
  assert.equal(e.templateCacheKey("lined", b, 151), "lined|8.5x11|true|0.5|Engine kinds||Ada");
  const first = e.renderTemplate("lined", b, 24);
  assert.equal(e.renderTemplate("lined", b, 150).id, first.id);
  assert.equal(e.renderTemplate("lined", { ...b, paper: "cream", ink: "color-premium" }, 100).id, first.id);
  assert.notEqual(e.renderTemplate("lined", b, 151).id, first.id);
  assert.equal(e.renderTemplate("lined", book(e, { trim: "a4", bleed: true }), 24).pxW, 2519);
});

test("texts are drawn composed: a letter and its combining accent draw as the precomposed letter", async () => {
  const e = await loadEngine();
  const page = (title) => e.assetBytes(e.renderTemplate("title", book(e, { title }), 24));
  assert.deepEqual(page("Cafe\u0301"), page("Caf\u00e9"));
  assert.notDeepEqual(page("\u65e5\u672c\u8a9e"), page(""));  // boxes, not an empty page
});

test("import: JPEG names keep their bytes, other files become JPEGs on white", async () => {
  const e = await loadEngine();
  const jpeg = e.assetBytes(e.renderTemplate("blank", book(e, { trim: "5x8" }), 24));
  const png = makePng(30, 20, (x) => (x < 15 ? [255, 0, 0, 0] : [0, 0, 255, 255]));

  const owl = e.importImageBytes("/art/Owl.JPG", jpeg);
  assert.deepEqual([owl.mime, owl.pxW, owl.pxH], ["image/jpeg", 1500, 2400]);
  assert.deepEqual(e.assetBytes(owl), jpeg);
  // Kept bytes are embedded as a JPEG later, so under a JPEG name they must be one.
  assert.throws(() => e.importImageBytes("/art/owl.jpg", png), { message: "not a JPEG image: no start-of-image marker" });

  for (const path of ["/art/owl.png", "/art/owl.jpg.png", "/art/owl.jfif"]) {
    const flat = e.importImageBytes(path, png);
    assert.deepEqual([flat.mime, flat.pxW, flat.pxH], ["image/jpeg", 30, 20], path);
    assert.ok(isJpeg(e.assetBytes(flat)), path);
  }
  const again = e.importImageBytes("/art/Owl.JPG", jpeg);
  assert.notEqual(again.id, owl.id);
  // The page asks the same rule before it hands the bytes over, to keep a display copy of them.
  const names = ["/art/Owl.JPG", "/art/owl.jpeg", "/art/owl.JpEg", "owl.jpg", "/art/owl.png", "/art/owl.jpg.png", "/art/owl.jfif", "/owls.jpg/owl.png", "/art/owl.jpg/"];
  assert.deepEqual(names.map((p) => e.isJpegName(p)), [true, true, true, true, false, false, false, false, false]);

  assert.throws(() => e.importImageBytes("/art/owl.png", new Uint8Array([1, 2, 3])),
    { name: "Error", message: "Image not of any known type, or corrupt" });
});

test("import checked elsewhere: the check hands back its very bytes, the import then reads the header", async () => {
  const e = await loadEngine();
  const jpeg = e.assetBytes(e.renderTemplate("blank", book(e, { trim: "5x8" }), 24));
  const given = jpeg.slice();
  assert.equal(e.checkImageBytes("/art/owl.jpg", given), given);
  const owl = e.importCheckedImageBytes("/art/owl.jpg", given);
  assert.deepEqual([owl.mime, owl.pxW, owl.pxH], ["image/jpeg", 1500, 2400]);
  assert.deepEqual(e.assetBytes(owl), jpeg);
  assert.throws(() => e.checkImageBytes("/art/owl.jpg", jpeg.slice(0, -64)), { message: "JPEG image damaged: scan data ends early" });
  // Without its end marker the file is answered as the import keeps it: with one.
  const cut = jpeg.slice(0, -2);
  const answered = e.checkImageBytes("/art/cut.jpg", cut);
  assert.deepEqual(answered, jpeg);
  assert.deepEqual(e.assetBytes(e.importCheckedImageBytes("/art/cut.jpg", answered)), e.assetBytes(e.importImageBytes("/art/cut.jpg", cut)));
  // The store keeps nothing of a check.
  const stored = e.storedAssetCount();
  e.checkImageBytes("/art/again.jpg", jpeg);
  assert.equal(e.storedAssetCount(), stored);
});

test("resample: exact size, the source's display handle, bytes in the store", async () => {
  const e = await loadEngine();
  const src = e.importImageBytes("/art/wide.png", makePng(400, 300, (x) => (x < 200 ? [200, 0, 0, 255] : [0, 0, 200, 255])));
  const shown = { ...src, url: "blob:wide" };
  for (const [w, h] of [[200, 150], [100, 100]]) {
    const out = e.resampleImage(shown, w, h);
    assert.deepEqual([out.mime, out.pxW, out.pxH, out.url], ["image/jpeg", w, h, "blob:wide"]);
    assert.notEqual(out.id, src.id);
    assert.ok(isJpeg(e.assetBytes(out)));
    e.releaseAsset(out.id);
    assert.throws(() => e.assetBytes(out), { message: `no bytes stored for asset ${out.id}` });
  }
  assert.throws(() => e.resampleImage(shown, 0, 10), { message: "resample size below one pixel" });
});

test("resample: the copies' bytes are the native core's, size by size", async () => {
  // The figures of the native resampling test (artwork/tests/image_import_test.cpp): here the
  // resampler runs on vector loops of its own, which must give the very same pixels, and the
  // encoder's vector code is compiled for WebAssembly.
  const e = await loadEngine();
  const src = e.importImageBytes("/art/pattern.png", makePng(203, 157, (x, y) => [(x * 7 + y * 3) % 256, (x * y) % 251, ((x ^ y) * 5) % 256, 255]));
  const fnv = (bytes) => {
    let h = 14695981039346656037n;
    for (const b of bytes) h = BigInt.asUintN(64, (h ^ BigInt(b)) * 1099511628211n);
    return h;
  };
  // the source itself, encoded once at import with full chroma
  assert.equal(fnv(e.assetBytes(src)), 15751342954603167384n);
  const cases = [
    [185, 143, 14828062100700604108n],
    [406, 314, 14338159989036804769n],
    [203, 100, 15844013334309816691n],
    [61, 47, 573996957743291148n],
    [1, 157, 16032921849571347656n],
    [2, 3, 9805197396475081136n],
  ];
  for (const [w, h, bytes] of cases) assert.equal(fnv(e.assetBytes(e.resampleImage(src, w, h))), bytes, `${w} x ${h}`);
});

test("resample: sizes whose byte count wraps 32 bits fail before anything is allocated", async () => {
  const e = await loadEngine();
  const src = e.importImageBytes("/art/small.png", makePng(16, 16, () => [10, 20, 30, 255]));
  for (const [w, h] of [[65536, 21846], [40000, 40000], [2147483647, 2]]) {
    assert.throws(() => e.resampleImage(src, w, h), { message: `image too large: ${w} \u00d7 ${h} pixels (at most 150000000)` });
  }
  // The engine is still whole afterwards.
  assert.equal(e.resampleImage(src, 8, 8).pxW, 8);
});

test("a Book from the page finds its assets in the store, display handles kept", async () => {
  const e = await loadEngine();
  const asset = { ...e.importImageBytes("/art/a.png", makePng(8, 8, () => [0, 0, 0, 255])), url: "blob:a" };
  const b = book(e, { pages: [{ id: "p1", kind: "image", name: "a.png", path: "/art/a.png", image: asset }] });
  assert.equal(e.printPageCount(b), 1);
  // The store has learnt the handle: a copy made by id alone carries it too, and a Book the engine
  // answers describes the stored assets with their handles.
  const reduced = e.resampleImage(asset.id, 4, 4);
  assert.equal(reduced.url, "blob:a");
  const reopened = e.bookFromProjectText(e.projectFileText(b), () => ({ id: reduced.id }));
  assert.deepEqual(reopened.book.pages[0].image, { ...reduced, url: "blob:a" });
});

test("import: tiny files claiming huge pictures fail before the memory grows", async () => {
  const e = await loadEngine();
  const jpeg = e.assetBytes(e.renderTemplate("blank", book(e, { trim: "5x8" }), 24));
  // The frame header's height and width, found by walking the segments.
  const claiming = (w, h) => {
    const out = jpeg.slice();
    for (let at = 2; at + 4 <= out.length; at += 2 + ((out[at + 2] << 8) | out[at + 3])) {
      if (out[at + 1] !== 0xc0) continue;
      out.set([h >> 8, h & 255, w >> 8, w & 255], at + 5);
      return out;
    }
    throw new Error("no frame header");
  };
  const png = makePng(8, 8, () => [0, 0, 0, 255]);
  const longChunk = png.slice();
  longChunk.set([0x7f, 0xff, 0xff, 0xff], 33); // IDAT, after the signature and the header chunk
  const cases = [
    ["/art/huge.jpg", claiming(26000, 26000), "image too large: 26000 \u00d7 26000 pixels (at most 150000000)"],
    ["/art/big.jpg", claiming(9000, 9000), "JPEG image damaged: scan data ends early"],
    ["/art/long.png", longChunk, "not a PNG image: a chunk longer than the file"],
  ];
  const before = e.HEAP8.buffer.byteLength;
  for (const [path, bytes, message] of cases) assert.throws(() => e.importImageBytes(path, bytes), { message }, path);
  assert.ok(e.HEAP8.buffer.byteLength - before < 16 << 20, "the engine's memory grew");
});

test("display copies: fitted into the longest side, the check's refusals kept, nothing stored", async () => {
  const e = await loadEngine();
  // 1500 x 2400: for 512 an eighth (188 x 300) is too small and a quarter (375 x 600) is filtered
  // down; for 400 the eighth is near enough and kept as it is.
  const jpeg = e.assetBytes(e.renderTemplate("blank", book(e, { trim: "5x8" }), 24));
  const png = makePng(900, 600, (x) => (x < 450 ? [200, 0, 0, 0] : [0, 0, 200, 255]));
  const size = (bytes) => {
    assert.ok(isJpeg(bytes));
    const a = e.importImageBytes("/copy.jpg", bytes);
    e.releaseAsset(a.id);
    return [a.pxW, a.pxH];
  };
  const stored = e.storedAssetCount();
  for (const [longest, expected] of [[512, [320, 512]], [400, [188, 300]], [4000, [1500, 2400]]])
    assert.deepEqual(size(e.displayCopy(jpeg, longest)), expected, `longest ${longest}`);

  const cases = [
    // path, bytes, longest: the copy's size (null: none, the asset is small enough) or the refusal
    ["/art/owl.jpg", jpeg, 512, [320, 512]],
    ["/art/owl.JPEG", jpeg, 3000, null],
    ["/art/wide.png", png, 512, [512, 341]],
    ["/art/wide.png", png, 900, null],
    ["/art/cut.jpg", jpeg.slice(0, -64), 512, "JPEG image damaged: scan data ends early"],
    ["/art/cut.jpg", jpeg.slice(0, -64), 3000, "JPEG image damaged: scan data ends early"],
    ["/art/png.jpg", png, 512, "not a JPEG image: no start-of-image marker"],
  ];
  for (const [path, bytes, longest, expected] of cases) {
    const given = bytes.slice();
    if (typeof expected === "string") {
      assert.throws(() => e.checkImageBytes(path, given), { message: expected }, path);
      assert.throws(() => e.checkImageBytesWithCopy(path, given, longest), { message: expected }, path);
      continue;
    }
    const out = e.checkImageBytesWithCopy(path, given, longest);
    assert.equal(out.bytes, given, path);
    assert.deepEqual(out.copy && size(out.copy), expected, `${path} at ${longest}`);
  }
  assert.equal(e.storedAssetCount(), stored);
  assert.throws(() => e.displayCopy(jpeg, 0), { message: "display copy size below one pixel" });
});
