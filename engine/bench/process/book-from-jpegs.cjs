// One whole export as a process: node starts, the engine loads, every JPEG of a folder is read and
// imported as the editor imports several files, the interior PDF is built and written. Run by
// engine/bench/jpeg.cjs, which times it.
//   node book-from-jpegs.cjs FOLDER OUT.pdf
//
// As in the editor, checker threads (each an engine instance of its own, as many as the editor
// starts here) read the files and walk their data, at most two files per checker ahead of the
// import; the importing instance then reads only the frame headers, in file order.
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { Worker, isMainThread, parentPort } = require("node:worker_threads");

const loadEngine = () => require(path.join(__dirname, "../../../build/engine/node.cjs"))();

// One read request for the whole file, so that it runs to its end without waiting between chunks.
function read(file) {
  const fd = fs.openSync(file, "r");
  const bytes = Buffer.allocUnsafe(fs.fstatSync(fd).size);
  return new Promise((resolve, reject) =>
    fs.read(fd, bytes, 0, bytes.length, 0, (error, n) => {
      fs.closeSync(fd);
      if (error || n !== bytes.length) reject(error ?? new Error(`short read: ${file}`));
      else resolve(new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.length));
    }),
  );
}

async function checker() {
  const e = await loadEngine();
  parentPort.on("message", async ({ index, file }) => {
    try {
      const bytes = e.checkImageBytes(file, await read(file));
      parentPort.postMessage({ index, bytes }, [bytes.buffer]);
    } catch (error) {
      parentPort.postMessage({ index, error: String(error?.message ?? error) });
    }
  });
  parentPort.postMessage({ ready: true });
}

async function main() {
  const [folder, out] = process.argv.slice(2);
  const files = fs.readdirSync(folder).filter((n) => n.endsWith(".jpg")).sort().map((n) => path.join(folder, n));
  const loading = loadEngine();
  const count = Math.max(1, Math.min(4, os.availableParallelism() - 2));
  const settles = [];
  const checked = files.map((_, i) => new Promise((resolve, reject) => (settles[i] = { resolve, reject })));
  let taken = 0;
  let imported = 0;
  const idle = [];
  // Gives the checker the next file if it is within reach of the import, else lets it wait.
  const feed = (worker) => {
    if (taken < files.length && taken < imported + 2 * count) worker.postMessage({ index: taken, file: files[taken++] });
    else idle.push(worker);
  };
  const workers = Array.from({ length: count }, () => {
    const worker = new Worker(__filename);
    worker.on("message", (m) => {
      if (!m.ready) {
        if (m.error) settles[m.index].reject(new Error(m.error));
        else settles[m.index].resolve(m.bytes);
      }
      feed(worker);
    });
    return worker;
  });

  const e = await loading;
  const pages = [];
  for (let i = 0; i < files.length; i++) {
    const image = e.importCheckedImageBytes(files[i], await checked[i]);
    imported++;
    for (let n = idle.length; n > 0; n--) feed(idle.shift());
    pages.push({ id: `p${i}`, kind: "image", name: path.basename(files[i]), path: files[i], image });
  }
  for (const worker of workers) worker.terminate();
  fs.writeFileSync(out, e.buildInteriorPdf({ ...e.newBook(), pages }, { mode: "digital" }));
}

(isMainThread ? main : checker)();
