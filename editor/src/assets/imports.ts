// Importing image files into the engine worker's store: one file at a time, in order, with the
// reading (and, for several files, the checking on checker workers) running ahead of the import.
import type { Engine, ImageAsset, OwnWorker, WorkerAnswer, WorkerCalls } from "../../../engine/client";
import type { DisplayCopies } from "./displayCopies";
import type { DisplayHandles } from "./displayHandles";

export interface ImportDeps {
  worker: WorkerCalls;
  checkers?(): OwnWorker[];
  engine: Pick<Engine, "isJpegName">;
  readFileBytes(path: string): Promise<Uint8Array>;
  handles: DisplayHandles;
  copies: DisplayCopies;
}

export interface Imports {
  importImage(path: string): Promise<ImageAsset>;
  importInOrder(paths: readonly string[], keepGoing: boolean): Promise<(ImageAsset | null)[]>;
}

// A file's bytes once a checker has walked them, with its small display copy.
type Checked = WorkerAnswer<"checkImageBytesWithCopy">;

function quietly<T>(promise: Promise<T>): Promise<T> {
  promise.catch(() => {}); // reported when its turn comes
  return promise;
}

// Runs the import in file order over outcomes that may settle early, failures included: each is
// awaited in its turn only.
async function importEach(
  paths: readonly string[],
  keepGoing: boolean,
  turn: (i: number) => Promise<ImageAsset>,
): Promise<(ImageAsset | null)[]> {
  const imported: (ImageAsset | null)[] = [];
  for (let i = 0; i < paths.length; i++) {
    try {
      imported.push(await turn(i));
    } catch (error) {
      if (!keepGoing) throw error;
      imported.push(null);
    }
  }
  return imported;
}

export function createImports(deps: ImportDeps): Imports {
  const { worker, engine, readFileBytes, handles, copies } = deps;

  async function importImage(path: string): Promise<ImageAsset> {
    return importRead(path, await readFileBytes(path));
  }

  async function importInOrder(paths: readonly string[], keepGoing: boolean): Promise<(ImageAsset | null)[]> {
    const checkers = paths.length > 1 ? (deps.checkers?.() ?? []) : [];
    if (checkers.length === 0) return importReadingAhead(paths, keepGoing);
    try {
      return await importChecked(paths, keepGoing, checkers);
    } finally {
      for (const checker of checkers) checker.close();
    }
  }

  function importReadingAhead(paths: readonly string[], keepGoing: boolean): Promise<(ImageAsset | null)[]> {
    let next = paths.length > 0 ? quietly(readFileBytes(paths[0])) : undefined;
    return importEach(paths, keepGoing, async (i) => {
      const reading = next!;
      next = i + 1 < paths.length ? quietly(readFileBytes(paths[i + 1])) : undefined;
      return importRead(paths[i], await reading);
    });
  }

  async function importChecked(
    paths: readonly string[],
    keepGoing: boolean,
    checkers: OwnWorker[],
  ): Promise<(ImageAsset | null)[]> {
    // checked[i]: file i's bytes once a checker has walked them, or its refusal. Each checker takes
    // the next file not yet taken, as long as it is within `ahead` of the import; `moved` wakes the
    // checkers waiting for room whenever the import moves on, and when it is over. Until the first
    // checker has started (a worker of the page takes a few hundred milliseconds to, more on a
    // busy machine), the engine worker imports the files itself, checking each as it goes.
    const ahead = 2 * checkers.length;
    // The copies are made at the size the grid asks for as the import begins.
    const longest = copies.longest();
    let started = checkers.some((checker) => !checker.started);
    const checked: Promise<Checked>[] = [];
    const settles: ((bytes: Promise<Checked>) => void)[] = [];
    for (let i = 0; i < paths.length; i++) checked.push(quietly(new Promise((resolve) => settles.push(resolve))));
    let taken = 0;
    let done = 0;
    let over = false;
    let wake: (() => void)[] = [];
    const moved = () => {
      const woken = wake;
      wake = [];
      for (const w of woken) w();
    };
    const check = async (checker: OwnWorker) => {
      try {
        await checker.started;
      } catch {
        return; // the others, or else the engine worker, check its share
      }
      started = true;
      while (!over && taken < paths.length) {
        if (taken >= done + ahead) {
          await new Promise<void>((resolve) => wake.push(resolve));
          continue;
        }
        const i = taken++;
        // The checker walks the file's data anyway: it makes the file's small copy on the way.
        const bytes = readFileBytes(paths[i]).then((read) =>
          checker.call(
            "checkImageBytesWithCopy",
            [paths[i], read, longest],
            [read.buffer],
          ),
        );
        settles[i](bytes);
        await bytes.catch(() => {});
      }
    };
    for (const checker of checkers) void check(checker);
    try {
      return await importEach(paths, keepGoing, async (i) => {
        try {
          if (!started && taken === i) {
            taken++;
            return await importImage(paths[i]);
          }
          const { bytes, copy } = await checked[i];
          const asset = await importRead(paths[i], bytes, "importCheckedImageBytes");
          copies.adopt(asset, copy, longest);
          return asset;
        } finally {
          done++;
          moved();
        }
      });
    } finally {
      over = true;
      moved();
    }
  }

  async function importRead(
    path: string,
    bytes: Uint8Array,
    fn: "importImageBytes" | "importCheckedImageBytes" = "importImageBytes",
  ): Promise<ImageAsset> {
    // A JPEG kept as read shows from the bytes already in hand; they go into a Blob before the
    // buffer moves to the worker, which saves asking for them back. Not a large read's: those lie
    // on a resizable buffer, which a Blob takes as its text in WebKit (and refuses elsewhere).
    const inHand =
      engine.isJpegName(path) && !(bytes.buffer instanceof ArrayBuffer && bytes.buffer.resizable)
        ? new Blob([bytes as Uint8Array<ArrayBuffer>], { type: "image/jpeg" })
        : undefined;
    const asset = await worker.call(fn, [path, bytes], [bytes.buffer]);
    return handles.withDisplayHandle(asset, inHand);
  }

  return { importImage, importInOrder };
}
