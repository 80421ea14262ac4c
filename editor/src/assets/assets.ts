// The page's side of the artwork: importing image files, template renderings for the views, and
// the display handle (an object URL) of every asset.
//
// Assets arrive from the engine worker as descriptions {id, mime, pxW, pxH, url}; their bytes stay
// in the worker's store. The page makes one display handle per asset id, once, and puts it on every
// later description of that id (a cached template rendering comes back under the same id). The
// worker takes the handle on from the first Book that carries it. The grid cells show a small
// display copy of each asset instead (displayCopies.ts).
import type { Book, Engine, ImageAsset } from "../../../engine/client";
import { createDisplayCopies, displayCopyLongest } from "./displayCopies";

// What the artwork needs of the engine worker (engineWorker() in the page; the node engine in tests).
export interface WorkerCalls {
  call<T>(fn: string, args: unknown[], transfer?: Transferable[]): Promise<T>;
}

// A worker for checkImageBytes beside the engine worker; closed when its import is over.
export interface CheckerWorker extends WorkerCalls {
  close(): void;
}

export interface ArtworkDeps {
  worker: WorkerCalls;
  // Starts the checkers for an import of several files (extraEngineWorker() in the page). Without
  // any, the engine worker checks every file as it imports it.
  checkers?(): CheckerWorker[];
  engine: Pick<Engine, "templateCacheKey" | "isJpegName">;
  readFileBytes(path: string): Promise<Uint8Array>;
  // Makes a display handle for encoded image bytes; object URLs unless a test says otherwise.
  displayHandle?(bytes: Blob): string;
  // The worker that makes the grid's small copies (a worker of its own in the page, started at the
  // first copy); the engine worker without one.
  copier?(): WorkerCalls;
}

export interface Artwork {
  // Reads the file and imports it as an ImageAsset with its display handle. Holds nothing between
  // calls.
  importImage(path: string): Promise<ImageAsset>;
  // Imports the files in order, one at a time in the engine worker. With checkers, each reads a
  // file and walks its data while the engine worker imports those before it, which then reads
  // only the frame header; at most two files per checker are ahead of the import. Without, each
  // file is read while the one before it is in the engine. A file that fails gives null in its
  // place when `keepGoing`, else the import stops there and rejects with its error.
  importInOrder(paths: readonly string[], keepGoing: boolean): Promise<(ImageAsset | null)[]>;
  // The template's rendering for the book, with its display handle. Requests for one cache key
  // share one rendering, also while it is still being drawn. A request whose every asker has
  // aborted before its drawing began is never drawn (it rejects with an AbortError).
  renderTemplate(kind: string, book: Book, count: number, signal?: AbortSignal): Promise<ImageAsset>;
  // The description with the display handle of its id (made from the worker's bytes if need be).
  withDisplayHandle(asset: ImageAsset): Promise<ImageAsset>;
  // The display handle of the asset's small copy for the grid cells, made once per asset (an
  // import's checkers make it as they check the file). A request whose every asker has aborted
  // before its making began is never made (it rejects with an AbortError).
  displayCopy(asset: ImageAsset, signal?: AbortSignal): Promise<string>;
}

interface Rendering {
  key: string;
  args: [string, Book, number];
  promise: Promise<ImageAsset>;
  settle: { resolve(asset: ImageAsset): void; reject(error: unknown): void };
  // Views still waiting for it; a rendering nobody waits for any more is skipped before it starts.
  askers: number;
}

// A file's bytes once a checker has walked them, with its small display copy.
type Checked = { bytes: Uint8Array; copy: Uint8Array };

export function createArtwork(deps: ArtworkDeps): Artwork {
  const { worker, engine, readFileBytes } = deps;
  const displayHandle = deps.displayHandle ?? ((blob: Blob) => URL.createObjectURL(blob));
  const handles = new Map<string, Promise<{ url: string; blob: Blob }>>();
  const renderings = new Map<string, Rendering>();
  // Renderings wait here and go to the worker one at a time, so that while the user types, the
  // drawings for text already replaced can be skipped instead of queueing up in the worker.
  const waiting: Rendering[] = [];
  let drawing = false;
  // The template key and drawing never depend on the pages, so the worker is sent a Book without
  // them: a long book costs no more to render for than a short one.
  const pageless = new WeakMap<Book, Book>();
  const withoutPages = (book: Book) => {
    let bare = pageless.get(book);
    if (!bare) pageless.set(book, (bare = { ...book, pages: [] }));
    return bare;
  };

  // The display handle with the bytes it shows, which the small copy is made from.
  function handleFor(asset: ImageAsset, inHand?: Blob): Promise<{ url: string; blob: Blob }> {
    let handle = handles.get(asset.id);
    if (!handle) {
      const blob = inHand
        ? Promise.resolve(inHand)
        : worker
            .call<Uint8Array>("assetBytes", [asset.id])
            .then((bytes) => new Blob([bytes as Uint8Array<ArrayBuffer>], { type: asset.mime }));
      handle = blob.then((b) => ({ url: displayHandle(b), blob: b }));
      handles.set(asset.id, handle);
      handle.catch(() => handles.delete(asset.id));
    }
    return handle;
  }

  const copies = createDisplayCopies({ copier: deps.copier ?? (() => worker), full: (asset) => handleFor(asset), displayHandle });

  async function withDisplayHandle(asset: ImageAsset, inHand?: Blob): Promise<ImageAsset> {
    const { url } = await handleFor(asset, inHand);
    return asset.url === url ? asset : { ...asset, url };
  }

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

  function quietly<T>(promise: Promise<T>): Promise<T> {
    promise.catch(() => {}); // reported when its turn comes
    return promise;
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
    checkers: CheckerWorker[],
  ): Promise<(ImageAsset | null)[]> {
    // checked[i]: file i's bytes once a checker has walked them, or its refusal. Each checker takes
    // the next file not yet taken, as long as it is within `ahead` of the import; `moved` wakes the
    // checkers waiting for room whenever the import moves on, and when it is over.
    const ahead = 2 * checkers.length;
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
    const check = async (checker: CheckerWorker) => {
      while (!over && taken < paths.length) {
        if (taken >= done + ahead) {
          await new Promise<void>((resolve) => wake.push(resolve));
          continue;
        }
        const i = taken++;
        // The checker walks the file's data anyway: it makes the file's small copy on the way.
        const bytes = readFileBytes(paths[i]).then((read) =>
          checker.call<Checked>(
            "checkImageBytesWithCopy",
            [paths[i], read, displayCopyLongest],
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
          const { bytes, copy } = await checked[i];
          const asset = await importRead(paths[i], bytes, "importCheckedImageBytes");
          copies.adopt(asset, copy);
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
    // buffer moves to the worker, which saves asking for them back.
    const inHand = engine.isJpegName(path) ? new Blob([bytes as Uint8Array<ArrayBuffer>], { type: "image/jpeg" }) : undefined;
    const asset = await worker.call<ImageAsset>(fn, [path, bytes], [bytes.buffer]);
    return withDisplayHandle(asset, inHand);
  }

  function drawNext() {
    if (drawing) return;
    const next = waiting.shift();
    if (!next) return;
    if (next.askers === 0) {
      renderings.delete(next.key);
      next.settle.reject(new DOMException("no view wants this rendering any more", "AbortError"));
      drawNext();
      return;
    }
    drawing = true;
    worker
      .call<ImageAsset>("renderTemplate", next.args)
      .then((asset) => withDisplayHandle(asset))
      .then(next.settle.resolve, (error) => {
        renderings.delete(next.key);
        next.settle.reject(error);
      })
      .finally(() => {
        drawing = false;
        drawNext();
      });
  }

  function renderTemplate(kind: string, book: Book, count: number, signal?: AbortSignal): Promise<ImageAsset> {
    const bare = withoutPages(book);
    const key = engine.templateCacheKey(kind, bare, count);
    let rendering = renderings.get(key);
    if (!rendering) {
      let settle!: Rendering["settle"];
      const promise = new Promise<ImageAsset>((resolve, reject) => (settle = { resolve, reject }));
      promise.catch(() => {}); // an abandoned rendering is nobody's failure
      rendering = { key, args: [kind, bare, count], promise, settle, askers: 0 };
      renderings.set(key, rendering);
      waiting.push(rendering);
    }
    const wanted = rendering;
    wanted.askers++;
    signal?.addEventListener("abort", () => wanted.askers--, { once: true });
    queueMicrotask(drawNext);
    return wanted.promise;
  }

  return {
    importImage,
    importInOrder,
    renderTemplate,
    withDisplayHandle: (asset) => withDisplayHandle(asset),
    displayCopy: copies.handle,
  };
}
