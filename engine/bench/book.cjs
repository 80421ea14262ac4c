// The main thread's cheap calls in WebAssembly: microseconds per call while the views draw one
// Book, for a 6-page and a 600-page Book, and their ratio, which stays near 1 while a call reads
// the Book converted once instead of converting or copying it. Then the printed sequence, which
// answers indices and so grows with the entries only. Figures of one run.
const path = require("node:path");

const root = path.join(__dirname, "../..");

function bookOf(e, pages) {
  const book = { ...e.newBook(), title: "A book", blankAfterEach: true };
  book.pages = Array.from({ length: pages }, (_, i) => (i % 2
    ? { id: `p${i}`, kind: "template", name: "Lined", template: "lined" }
    : { id: `p${i}`, kind: "image", name: `page-${i}.png`, path: `/home/ann/art/page-${i}.png`,
        image: { id: `a${i}`, mime: "image/jpeg", pxW: 2550, pxH: 3300, url: `blob:a${i}` } }));
  return book;
}

// Microseconds per round of `fn`, the median of a few runs of many rounds.
function perCall(fn, rounds = 20000) {
  fn();
  const times = [];
  for (let run = 0; run < 7; run++) {
    const t0 = performance.now();
    for (let i = 0; i < rounds; i++) fn();
    times.push(((performance.now() - t0) * 1000) / rounds);
  }
  times.sort((a, b) => a - b);
  return times[3];
}

(async () => {
  const e = await require(path.join(root, "build/engine/node.cjs"))();
  const small = bookOf(e, 6), large = bookOf(e, 600);
  // What a page view asks of the Book it draws: its size, its safe area, its trim.
  const questions = (book) => () => {
    e.pdfPageSize(book);
    e.safeArea(book, 24, "left");
    e.trimSizeOf(book);
  };
  const a = perCall(questions(small));
  const b = perCall(questions(large));
  const s = perCall(() => e.printSequenceIndices(small), 2000);
  const l = perCall(() => e.printSequenceIndices(large), 200);
  console.log("main-thread calls (wasm in node)                  µs");
  console.log(`size, safe area, trim of a 6-page Book          ${a.toFixed(2).padStart(9)}`);
  console.log(`size, safe area, trim of a 600-page Book        ${b.toFixed(2).padStart(9)}`);
  console.log(`600 / 6 pages (1 when the Book is not copied)   ${(b / a).toFixed(2).padStart(9)}`);
  console.log(`printed sequence of 6 pages (9 entries)         ${s.toFixed(2).padStart(9)}`);
  console.log(`printed sequence of 600 pages (900 entries)     ${l.toFixed(2).padStart(9)}`);
})();
