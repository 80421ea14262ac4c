// One whole export as a process: node starts, the engine loads, every JPEG of a folder is read and
// imported, the interior PDF is built and written. Run by engine/bench/jpeg.cjs, which times it.
//   node book-from-jpegs.cjs FOLDER OUT.pdf
const fs = require("node:fs");
const path = require("node:path");

(async () => {
  const [folder, out] = process.argv.slice(2);
  const e = await require(path.join(__dirname, "../../../build/engine/node.cjs"))();
  const names = fs.readdirSync(folder).filter((n) => n.endsWith(".jpg")).sort();
  const pages = names.map((name, i) => {
    const image = e.importImageBytes(path.join(folder, name), fs.readFileSync(path.join(folder, name)));
    return { id: `p${i}`, kind: "image", name, path: path.join(folder, name), image };
  });
  fs.writeFileSync(out, e.buildInteriorPdf({ ...e.newBook(), pages }, { mode: "digital" }));
})();
