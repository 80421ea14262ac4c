// The print rules in WebAssembly give the very same doubles as the same arithmetic in JS (and so
// as the native build, which the core tests check against the worked figures).
const test = require("node:test");
const assert = require("node:assert/strict");
const loadEngine = require("./engine.cjs");

const book = (e, fields) => ({ ...e.newBook(), ...fields });

test("worked numbers", async () => {
  const e = await loadEngine();
  const b = 0.125;
  const rows = [
    { fields: {}, count: 100, page: [8.5, 11], points: [612, 792], safeRight: [0.375, 0.25, 7.875, 10.5],
      spine: 100 * 0.002252, tw: 8.5, th: 11, max: 828 },
    { fields: { trim: "6x9", bleed: true, paper: "cream" }, count: 320, page: [6 + b, 9 + 2 * b],
      points: [441, 666], safeRight: [0 + 0.625, b + 0.375, 6 - 0.625 - 0.375, 9 - 2 * 0.375],
      spine: 320 * 0.0025, tw: 6, th: 9, max: 776 },
    { fields: { trim: "5x8", bleed: true, paper: "cream", ink: "color-standard" }, count: 24,
      page: [5 + b, 8 + 2 * b], points: [369, 594],
      safeRight: [0 + 0.375, b + 0.375, 5 - 0.375 - 0.375, 8 - 2 * 0.375], spine: 24 * 0.002252, tw: 5, th: 8, max: 600 },
  ];
  for (const r of rows) {
    const bk = book(e, r.fields);
    const p = e.pdfPageSize(bk);
    assert.deepEqual([p.w, p.h], r.page);
    assert.deepEqual([e.inchesToPoints(p.w), e.inchesToPoints(p.h)], r.points);
    const s = e.safeArea(bk, r.count, "right");
    assert.deepEqual([s.x, s.y, s.w, s.h], r.safeRight);
    assert.equal(e.spineWidth(r.count, bk.paper, bk.ink), r.spine);
    assert.equal(e.maxPageCount(bk.paper, bk.ink), r.max);
    assert.deepEqual(e.coverLayout(bk, r.count), {
      w: b + r.tw + r.spine + r.tw + b, h: b + r.th + b, spine: r.spine, spineX: b + r.tw,
    });
    assert.deepEqual(e.barcodeZone(bk), { x: b + r.tw - 0.25 - 2, y: b + 0.25, w: 2, h: 1.2 });
  }
});

test("printed sequence, sides and counts", async () => {
  const e = await loadEngine();
  const img = (id) => ({ id, kind: "image", name: `${id}.png`, path: `/art/${id}.png` });
  const tpl = (id, template) => ({ id, kind: "template", name: id, template });
  const bk = book(e, { blankAfterEach: true, pages: [tpl("t", "title"), img("i1"), img("i2"), tpl("b", "blank"), img("i3")] });
  // Pages come back as their index in the Book (-1: an inserted blank), for the page to map.
  const seq = e.printSequenceIndices(bk).map((x) => `${x.page} ${x.side}`);
  assert.deepEqual(seq, ["0 right", "1 left", "-1 right", "2 left", "-1 right", "3 left", "4 right", "-1 left"]);
  assert.equal(e.printPageCount(bk), 8);
  assert.equal(e.printPageCount(e.newBook()), 0);
  // Each page's own side, as the preview shows it: that of its entry, with blanks and without.
  assert.deepEqual(bk.pages.map((_, i) => e.pageSideOf(bk, i)), ["right", "left", "left", "left", "right"]);
  const noBlanks = { ...bk, blankAfterEach: false };
  assert.deepEqual(noBlanks.pages.map((_, i) => e.pageSideOf(noBlanks, i)), ["right", "left", "right", "left", "right"]);
  assert.deepEqual(e.trimRect(book(e, { bleed: true }), "up"), { x: 0.125, y: 0.125, w: 8.5, h: 11 });
  assert.equal(e.gutterFor(151), 0.5);
  assert.equal(e.outsideMargin(true), 0.375);
});

test("tables, constants, lookups and ids", async () => {
  const e = await loadEngine();
  assert.equal(e.trimSizes.length, 9);
  // The editor's lists start with the new Book's values.
  assert.equal(e.paperOptions[0].id, e.newBook().paper);
  assert.equal(e.inkOptions[0].id, e.newBook().ink);
  assert.deepEqual(e.inkOptions.map((o) => o.label), ["Black & white", "Standard color", "Premium color"]);
  assert.deepEqual(e.pdfFileFilters, [{ name: "PDF", extensions: ["pdf"] }]);
  assert.deepEqual(e.trimSizes[0], { id: "8.5x11", label: "8.5 \u00d7 11\" (US Letter)", w: 8.5, h: 11 });
  assert.deepEqual([e.bleedSize, e.printDpi, e.minPageCount, e.minSpineTextPages, e.spineTextInset], [0.125, 300, 24, 79, 0.0625]);
  for (const [trim, w] of [["a5", 5.83], ["A5", 8.5], ["", 8.5]]) assert.equal(e.trimSizeOf(book(e, { trim })).w, w);
  const a = e.newPageId();
  const b = e.newPageId();
  assert.match(a, /^[0-9a-z]+-[0-9a-z]+$/);
  assert.notEqual(a, b);
  for (const [x, text] of [[8.5, "8.5"], [11, "11"], [0.2252, "0.225"], [17.4752, "17.475"], [0.0625, "0.063"], [0, "0"]])
    assert.equal(e.formatInches(x), text);
});

test("a malformed book is a JS Error naming the member", async () => {
  const e = await loadEngine();
  assert.throws(() => e.printPageCount({ ...e.newBook(), pages: 3 }), { message: "book: pages must be an array" });
  const one = e.newBook();
  one.pages.push({ id: "x", kind: "image", name: "x" });
  assert.equal(e.newBook().pages.length, 0);
});
