// One whole export as a process: node starts, the engine loads, every JPEG of a folder is read and
// imported (each file read while the one before it is imported, as the editor imports), the
// interior PDF is built and written. Run by engine/bench/jpeg.cjs, which times it.
//   node book-from-jpegs.cjs FOLDER OUT.pdf
const fs = require("node:fs");
const path = require("node:path");

(async () => {
  const [folder, out] = process.argv.slice(2);
  const e = await require(path.join(__dirname, "../../../build/engine/node.cjs"))();
  const names = fs.readdirSync(folder).filter((n) => n.endsWith(".jpg")).sort();
  const read = (i) => fs.promises.readFile(path.join(folder, names[i]));
  const pages = [];
  let next = names.length > 0 ? read(0) : undefined;
  for (let i = 0; i < names.length; i++) {
    const reading = next;
    next = i + 1 < names.length ? read(i + 1) : undefined;
    const image = e.importImageBytes(path.join(folder, names[i]), await reading);
    pages.push({ id: `p${i}`, kind: "image", name: names[i], path: path.join(folder, names[i]), image });
  }
  fs.writeFileSync(out, e.buildInteriorPdf({ ...e.newBook(), pages }, { mode: "digital" }));
})();
