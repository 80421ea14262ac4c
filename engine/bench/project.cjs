// Reading a project file in WebAssembly: milliseconds for 10,000 and 40,000 pages and their ratio,
// which stays near 4 while the reading is linear in the file's size. Figures of one run.
const path = require("node:path");

const root = path.join(__dirname, "../..");

function projectText(e, pages) {
  const book = { ...e.newBook(), title: "A long book" };
  book.pages = Array.from({ length: pages }, (_, i) => (i % 2
    ? { id: `p${i}`, kind: "template", name: "Lined", template: "lined" }
    : { id: `p${i}`, kind: "image", name: `page-${i}.png`, path: `/home/ann/art/page-${i}.png` }));
  return e.projectFileText(book);
}

function median(fn, rounds) {
  fn();
  const times = [];
  for (let i = 0; i < rounds; i++) {
    const t0 = performance.now();
    fn();
    times.push(performance.now() - t0);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

(async () => {
  const e = await require(path.join(root, "build/engine/node.cjs"))();
  const small = projectText(e, 10000), large = projectText(e, 40000);
  const a = median(() => e.readProjectText(small), 5);
  const b = median(() => e.readProjectText(large), 5);
  console.log("project file (wasm in node)                       ms");
  console.log(`read 10,000 pages (${(small.length / 1e6).toFixed(1)} MB)              ${a.toFixed(1).padStart(9)}`);
  console.log(`read 40,000 pages (${(large.length / 1e6).toFixed(1)} MB)              ${b.toFixed(1).padStart(9)}`);
  console.log(`40,000 / 10,000 (4 when linear)                 ${(b / a).toFixed(2).padStart(9)}`);
})();
