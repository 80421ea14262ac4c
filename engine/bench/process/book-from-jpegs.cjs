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
  // One read request for the whole file, so that it runs to its end beside the import (a chunked
  // read would wait for the import between its chunks).
  const read = (i) => {
    const fd = fs.openSync(path.join(folder, names[i]), "r");
    const bytes = Buffer.allocUnsafe(fs.fstatSync(fd).size);
    return new Promise((resolve, reject) =>
      fs.read(fd, bytes, 0, bytes.length, 0, (error, n) => {
        fs.closeSync(fd);
        if (error || n !== bytes.length) reject(error ?? new Error(`short read: ${names[i]}`));
        else resolve(bytes);
      }),
    );
  };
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
