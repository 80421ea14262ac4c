// The page's asset service: importing image files, template renderings for the views, and the
// display handle (an object URL) of every asset, over the engine worker.
//
// Assets arrive from the engine worker as descriptions {id, mime, pxW, pxH, url}; their bytes stay
// in the worker's store. The page makes one display handle per asset id, once, and puts it on every
// later description of that id (displayHandles.ts). The worker takes the handle on from the first
// Book that carries it. The grid cells show a small display copy of each asset instead
// (displayCopies.ts).
import type { Book, Engine, ImageAsset, OwnWorker, WorkerCalls } from "../../../engine/client";
import { createDisplayCopies } from "./displayCopies";
import { createDisplayHandles } from "./displayHandles";
import { createImports } from "./imports";
import { createPrecedence, type Precedence } from "./precedence";
import { createTemplateRenderings } from "./renderings";

export interface AssetDeps {
  // The engine worker (engineWorker() in the page; the node engine in tests).
  worker: WorkerCalls;
  // Starts the checkers for an import of several files (extraEngineWorker() in the page), closed
  // when their import is over. Without any, the engine worker checks every file as it imports it.
  checkers?(): OwnWorker[];
  engine: Pick<Engine, "templateCacheKey" | "isJpegName">;
  readFileBytes(path: string): Promise<Uint8Array>;
  // Makes a display handle for encoded image bytes; object URLs unless a test says otherwise.
  displayHandle?(bytes: Blob): string;
  // Revokes a display handle that nothing shows any more (a grid cell's small copy).
  revokeHandle?(url: string): void;
  // The worker that makes the grid's small copies (a worker of its own in the page, started at the
  // first copy); the engine worker without one.
  copier?(): WorkerCalls;
  // The size of the copies the grid asks for now, which an import's checkers make; 512 pixels
  // unless a test says otherwise.
  copyLongest?(): number;
  // Shared with the exporter: template renderings and imports run ahead of the exports.
  precedence?: Precedence;
}

export interface Assets {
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
  // The display handle of the asset's small copy for the grid cells, fitted into `longest` ×
  // `longest` pixels, made once per asset and size (an import's checkers make it, at the size
  // `copyLongest` gives then, as they check the file). A request whose every asker has aborted
  // before its making began is never made (it rejects with an AbortError). The handle lasts until
  // every asker's signal has aborted (displayCopies.ts).
  displayCopy(asset: ImageAsset, longest: number, signal?: AbortSignal): Promise<string>;
}

export function createAssets(deps: AssetDeps): Assets {
  const { worker, engine } = deps;
  const displayHandle = deps.displayHandle ?? ((blob: Blob) => URL.createObjectURL(blob));
  const handles = createDisplayHandles(worker, displayHandle);
  const revokeHandle = deps.revokeHandle ?? ((url: string) => URL.revokeObjectURL(url));
  const copies = createDisplayCopies({
    copier: deps.copier ?? (() => worker),
    full: handles.full,
    displayHandle,
    revokeHandle,
    longest: deps.copyLongest ?? (() => 512),
  });
  const imports = createImports({ worker, checkers: deps.checkers, engine, readFileBytes: deps.readFileBytes, handles, copies });
  const precedence = deps.precedence ?? createPrecedence();
  return {
    importImage: (path) => precedence.ahead(() => imports.importImage(path)),
    // Several files are checked on as many cores as there are checkers.
    importInOrder: (paths, keepGoing) =>
      precedence.ahead(() => imports.importInOrder(paths, keepGoing), paths.length > 1 ? Infinity : 1),
    renderTemplate: createTemplateRenderings(worker, engine, handles, copies, precedence),
    withDisplayHandle: (asset) => handles.withDisplayHandle(asset),
    displayCopy: copies.handle,
  };
}
