// Preflight and the project file in WebAssembly answer as the native build does for the same
// tables (book/tests/preflight_test.cpp and project_file_test.cpp).
const test = require("node:test");
const assert = require("node:assert/strict");
const loadEngine = require("./engine.cjs");

const asset = (pxW, pxH, id = `a${pxW}x${pxH}`) => ({ id, mime: "image/jpeg", pxW, pxH, url: `blob:${id}` });
const imagePage = (image) => ({ id: "i", kind: "image", name: "art.png", path: "/art.png", ...(image ? { image } : {}) });
const templates = (n) => Array.from({ length: n }, () => ({ id: "t", kind: "template", name: "Blank", template: "blank" }));
const images = (image, n, total) => [...Array.from({ length: n }, () => imagePage(image)), ...templates(total - n)];

const E = (text) => ({ level: "error", text });
const W = (text) => ({ level: "warn", text });
const noTitle = "No title set \u2014 the PDF metadata and cover will be blank.";
const odd = (n) => `${n} pages is odd \u2014 KDP will add a blank page at the end.`;
const tooFew = (n) => `KDP needs at least 24 pages \u2014 you have ${n}.`;
const tooMany = (limit, n) => `KDP allows at most ${limit} pages for this paper/ink \u2014 you have ${n}.`;
const letter = "8.5 \u00d7 11\" (US Letter)";
const margin = (n, pct, gutter, count, w, h) =>
  `${n} image${n === 1 ? " is" : "s are"} drawn at ${pct}% to keep KDP's ${gutter}" inside and 0.25" outside margins at ` +
  `${count} pages. Draw at ${w} \u00d7 ${h}" to use the full page.`;
const low = (n) => `${n} image${n === 1 ? " is" : "s are"} below 300 DPI at this trim size \u2014 may print soft.`;
const off = (n, label) =>
  `${n} image${n === 1 ? " doesn't" : "s don't"} match the ${label} proportion \u2014 will be centred, leaving white space on two sides.`;

test("preflight: rules, texts and order", async () => {
  const e = await loadEngine();
  const book = (fields) => ({ ...e.newBook(), title: "T", ...fields });
  const exact = asset(2550, 3300);
  const square = asset(1000, 1000);
  const rows = [
    ["empty book, empty title", { title: "" }, [E("The book has no pages yet."), W(noTitle)]],
    ["one printed page", { pages: templates(1) }, [E(tooFew(1)), W(odd(1))]],
    ["23 printed pages", { pages: templates(23) }, [E(tooFew(23)), W(odd(23))]],
    ["24 printed pages", { pages: templates(24) }, []],
    ["12 images with a blank after each", { bleed: true, blankAfterEach: true, pages: images(exact, 12, 12) }, []],
    ["12 images without blanks", { bleed: true, pages: images(exact, 12, 12) }, [E(tooFew(12))]],
    ["829 on white, bw", { pages: templates(829) }, [E(tooMany(828, 829)), W(odd(829))]],
    ["777 on cream, bw", { paper: "cream", pages: templates(777) }, [E(tooMany(776, 777)), W(odd(777))]],
    ["601 standard colour", { ink: "color-standard", pages: templates(601) }, [E(tooMany(600, 601)), W(odd(601))]],
    ["601 premium colour on cream", { paper: "cream", ink: "color-premium", pages: templates(601) }, [E(tooMany(600, 601)), W(odd(601))]],
    ["margin warning, worked", { pages: images(exact, 1, 24) }, [W(margin(1, 93, 0.375, 24, "7.875", "10.500"))]],
    ["margin warning, wider gutter", { pages: images(exact, 1, 152) }, [W(margin(1, 91, 0.5, 152, "7.750", "10.500"))]],
    ["margin warning, a4", { trim: "a4", pages: images(asset(2481, 3507), 1, 24) }, [W(margin(1, 92, 0.375, 24, "7.645", "11.190"))]],
    ["same book with bleed", { bleed: true, pages: images(exact, 1, 24) }, []],
    ["figure exactly 270", { bleed: true, pages: images(asset(2295, 2970), 1, 24) }, []],
    ["figure just below 270", { bleed: true, pages: images(asset(2294, 2970), 1, 24) }, [W(low(1))]],
    ["one off-proportion image", { bleed: true, pages: images(asset(3300, 3300), 1, 24) }, [W(off(1, letter))]],
    ["an image and two duplicates", { pages: images(square, 3, 24) },
      [W(low(3)), W(off(3, letter)), W(margin(3, 93, 0.375, 24, "7.875", "10.500"))]],
    ["unknown trim", { trim: "A4", bleed: true, pages: images(square, 1, 24) }, [W(low(1)), W(off(1, letter))]],
    ["image page without an asset", { pages: images(null, 1, 24) }, []],
    ["title of blanks", { title: " \t\v\f\n\r\u00a0\ufeff\u1680\u2000\u200a\u202f\u205f\u3000\u2028\u2029", pages: templates(24) }, [W(noTitle)]],
    ["letter inside blanks", { title: "  x  ", pages: templates(24) }, []],
    ["next line and zero width space are not white space", { title: "\u0085\u200b\u180e", pages: templates(24) }, []],
  ];
  for (const [what, fields, want] of rows) assert.deepEqual(e.preflight(book(fields)), want, what);
});

const newBookText = [
  "{", '  "version": 1,', '  "title": "",', '  "subtitle": "",', '  "author": "",', '  "trim": "8.5x11",',
  '  "bleed": false,', '  "paper": "white",', '  "ink": "bw",', '  "blankAfterEach": false,', '  "pages": [],',
  '  "cover": {', '    "spineColor": "#1f2937",', '    "spineText": "",', '    "spineTextColor": "#ffffff"', "  }", "}",
].join("\n");

// A synchronous import over a fake disk: paths under /gone fail.
function fakeDisk() {
  const calls = [];
  const importFn = (path) => {
    calls.push(path);
    if (path.startsWith("/gone")) throw new Error(`missing: ${path}`);
    return asset(2550, 3300, `asset:${path}`);
  };
  return { calls, importFn };
}
const open = (e, text) => e.bookFromProjectText(text, fakeDisk().importFn);

// Read and written again as the page does it with the engine worker: the file's bytes in, the Book
// back in parts (a page a text here), and those parts written; every import fails. The other
// members the worker kept serve every later save too, until they are forgotten.
function throughTheWorker(e, text) {
  const { reading, imports } = e.readProjectFile(new TextEncoder().encode(text));
  const opened = e.openProjectReading(reading, imports.map(() => null), 1);
  assert.throws(() => e.openProjectReading(reading, [], 1), new RegExp(`no reading ${reading}$`));
  const ends = opened.pageTextEnds;
  const pageTexts = ends.map((end, i) => opened.pageTexts.subarray(i ? ends[i - 1] : 0, end));
  const write = () => Buffer.from(e.projectFileBytes({ ...opened.book, pages: [] }, pageTexts, opened.keptMembers)).toString();
  const written = write();
  assert.equal(write(), written, "saved twice");
  if (opened.keptMembers !== null) {
    e.forgetKeptMembers(opened.keptMembers);
    assert.throws(write, new RegExp(`no kept members ${opened.keptMembers}$`));
  }
  return written;
}

test("project file: the new Book's text and reading it back", async () => {
  const e = await loadEngine();
  const text = e.projectFileText(e.newBook());
  assert.equal(text, newBookText);
  assert.equal(Buffer.byteLength(text), 282);
  const opened = open(e, text);
  assert.deepEqual(opened, { book: { ...e.newBook(), version: 1 }, missingImages: 0 });
  assert.deepEqual(e.projectFileFilters, [{ name: "Pelmora project", extensions: ["pelmora"] }]);
  for (const [title, name] of [["", "book.pelmora"], ["My Book", "My Book.pelmora"], ["a/b: c", "a/b: c.pelmora"]])
    assert.equal(e.defaultProjectFileName({ ...e.newBook(), title }), name);
});

test("project file: read then written", async () => {
  const e = await loadEngine();
  // The file text of a Book with the defaults but for the version, the lines after the cover's
  // first three and the lines after the cover.
  const withLines = (version, cover, after) => {
    const lines = newBookText.split("\n");
    lines[1] = `  "version": ${version},`;
    const comma = (list) => list.map((l, i) => (i < list.length - 1 ? `${l},` : l));
    if (cover.length) lines[14] += ",";
    lines.splice(15, 0, ...comma(cover).map((l) => `    ${l}`));
    if (after.length) lines[lines.length - 2] += ",";
    lines.splice(lines.length - 1, 0, ...comma(after).map((l) => `  ${l}`));
    return lines.join("\n");
  };
  const rows = [
    ["an empty object", "{}", newBookText],
    ["null pages and cover", '{"pages": null, "cover": null}', newBookText],
    ["version 2 and a note", '{"note": "keep me", "version": 2}', withLines(2, [], ['"note": "keep me"'])],
    ["members in another order", '{"z": 1, "cover": {}, "ink": "bw", "a": [], "title": "", "pages": [], "version": 1, "m": {}}',
      withLines(1, [], ['"z": 1', '"a": []', '"m": {}'])],
    ["numbers as JavaScript prints them",
      '{"n": [2.50, 1.0, -0, -0.0, 1e21, 1E-7, 0.000001, 12345678901234567890, 9007199254740993, 100, 1.5e300]}',
      withLines(1, [], ['"n": [\n    2.5,\n    1,\n    0,\n    0,\n    1e+21,\n    1e-7,\n    0.000001,\n' +
        '    12345678901234567000,\n    9007199254740992,\n    100,\n    1.5e+300\n  ]'])],
    ["back path before front path", '{"cover": {"backPath": "/b.png", "frontPath": "/f.png"}}',
      withLines(1, ['"backPath": "/b.png"', '"frontPath": "/f.png"'], [])],
    ["a page keeps five members at most",
      '{"pages": [{"extra": 1, "template": "blank", "name": "Blank", "kind": "template", "id": "p1", "image": 5}]}',
      newBookText.replace('"pages": []', '"pages": [\n    {\n      "id": "p1",\n      "kind": "template",\n' +
        '      "name": "Blank",\n      "template": "blank"\n    }\n  ]')],
    ["cover paths where the file had them",
      '{"cover": {"frontPath": "/f.png", "note": 1, "spineColor": "#000000", "backPath": "/b.png", "front": {"id": "x"}}}',
      withLines(1, ['"frontPath": "/f.png"', '"note": 1', '"backPath": "/b.png"'], []).replace("#1f2937", "#000000")],
  ];
  for (const [what, file, written] of rows) {
    const text = e.projectFileText(open(e, file).book);
    assert.equal(text, written, what);
    assert.equal(e.projectFileText(open(e, text).book), text, `${what}: not stable`);
    assert.equal(throughTheWorker(e, file), written, `${what}: through the worker`);
  }
});

test("project file: imports in order, missing images counted, page extras kept in memory only", async () => {
  const e = await loadEngine();
  const file = JSON.stringify({
    pages: [
      { id: "1", kind: "image", name: "a.png", path: "/gone/a.png" },
      { id: "2", kind: "template", name: "Lined", template: "lined" },
      { id: "3", kind: "image", name: "b.png", path: "/art/b.png", note: "kept" },
      { id: "4", kind: "image", name: "c.png", path: "/gone/c.png" },
      { id: "5", kind: "image", name: "no path" },
      { id: "6", kind: "image", name: "empty path", path: "" },
      { id: "7", kind: "image", name: "d.png", path: "/gone/d.png" },
    ],
    cover: { backPath: "/art/back.png", frontPath: "/gone/front.png" },
  });
  const disk = fakeDisk();
  const { book, missingImages } = e.bookFromProjectText(file, disk.importFn);
  assert.deepEqual(disk.calls, ["/gone/a.png", "/art/b.png", "/gone/c.png", "/gone/d.png", "/gone/front.png", "/art/back.png"]);
  assert.equal(missingImages, 4);
  assert.deepEqual(book.pages.map((p) => p.id), ["2", "3", "5", "6"]);
  assert.deepEqual(book.pages[1], { id: "3", kind: "image", name: "b.png", path: "/art/b.png",
    image: asset(2550, 3300, "asset:/art/b.png"), note: "kept" });
  assert.equal(book.cover.front, undefined);
  assert.equal(book.cover.frontPath, "/gone/front.png");
  assert.deepEqual(book.cover.back, asset(2550, 3300, "asset:/art/back.png"));
  const text = e.projectFileText(book);
  assert.ok(text.includes('"frontPath": "/gone/front.png"'));
  assert.ok(!text.includes("kept") && !text.includes('"image": {'));
  assert.equal(e.projectFileText(open(e, text).book), text);

  // The page's way: the two halves with the imports awaited between them give the same Book.
  const reading = e.readProjectText(file);
  assert.deepEqual(reading.imports, disk.calls);
  const outcomes = [];
  for (const path of reading.imports) outcomes.push(await Promise.resolve(path.startsWith("/gone") ? null : asset(2550, 3300, `asset:${path}`)));
  assert.deepEqual(e.applyProjectImports(reading, outcomes), { book, missingImages });
  assert.throws(() => e.applyProjectImports(reading, outcomes.slice(1)), /6 imports, 5 outcomes/);
  assert.throws(() => e.bookFromProjectText(file, async () => asset(1, 1)), /await each import/);
});

test("project file: escapes and written Books read back to the same text", async () => {
  const e = await loadEngine();
  const named = { 8: "\\b", 12: "\\f", 10: "\\n", 13: "\\r", 9: "\\t" };
  let title = "";
  let escaped = "";
  for (let c = 0; c < 0x20; c++) {
    title += String.fromCharCode(c);
    escaped += named[c] ?? `\\u${c.toString(16).padStart(4, "0")}`;
  }
  title += '"\\/\x7f\u00e9\u20ac\u{1F600} ';
  escaped += '\\"\\\\/\x7f\u00e9\u20ac\u{1F600} ';
  const text = e.projectFileText({ ...e.newBook(), title });
  assert.ok(text.includes(`  "title": "${escaped}",\n`), text);
  assert.equal(text, JSON.stringify(JSON.parse(text), null, 2), "the layout of JSON.stringify with two spaces");

  const full = {
    ...e.newBook(), title: "Mandalas: Vol. 1/2", subtitle: '"Calm" \u2014 \\ pages', author: "Zo\u00eb", trim: "6x9",
    bleed: true, paper: "cream", ink: "color-premium", blankAfterEach: true,
    pages: [
      { id: "a-0", kind: "image", name: "one.png", path: "/art/one.png", image: asset(10, 10) },
      { id: "a-1", kind: "template", name: "Title page", template: "title" },
      { id: "a-2", kind: "image", name: "loose" },
    ],
    cover: { spineColor: "#1f2937", spineText: "Mandalas", spineTextColor: "#ffffff", theme: "dark",
      back: asset(5, 5), backPath: "/art/back.jpg", front: asset(6, 6), frontPath: "/art/front.jpg" },
    version: 3, note: [1.25, "x"],
  };
  for (const book of [e.newBook(), full]) {
    const written = e.projectFileText(book);
    assert.equal(e.projectFileText(open(e, written).book), written);
    assert.equal(written, JSON.stringify(JSON.parse(written), null, 2));
  }
  const written = e.projectFileText(full);
  assert.ok(written.indexOf('"version": 3') === 4 && written.indexOf("theme") < written.indexOf("backPath"));
  assert.ok(written.indexOf("backPath") < written.indexOf("frontPath"));
});

test("project file: failures are JS Errors naming the member", async () => {
  const e = await loadEngine();
  const rows = [
    ["null", "project file: the top-level value must be an object"],
    ['{"title": 5}', "project file: title must be a string"],
    ['{"bleed": "yes"}', "project file: bleed must be a boolean"],
    ['{"pages": {}}', "project file: pages must be an array"],
    ['{"pages": [null]}', "project file: pages[0] must be an object"],
    ['{"pages": [{"kind": 1}]}', "project file: pages[0].kind must be a string"],
    ['{"cover": []}', "project file: cover must be an object"],
    ['{"cover": {"frontPath": null}}', "project file: cover.frontPath must be a string"],
    [`{"x": ${"[".repeat(600)}${"]".repeat(600)}}`, "project file: values nested deeper than 512 levels"],
  ];
  for (const [text, message] of rows) assert.throws(() => open(e, text), { message }, text.slice(0, 40));
  for (const text of ["", "{", "not json", "{} {}", "{}\0{"])
    assert.throws(() => open(e, text), /^Error: project file: not JSON \u2014 /, JSON.stringify(text));
});
