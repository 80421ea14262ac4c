// The engine's surface as the page sees it: the core's functions under their own names, taking and
// returning plain values. Lengths are inches.

export type PageKind = "image" | "template";
export type PageSide = "right" | "left";

export interface ImageAsset {
  id: string;
  mime: string;
  pxW: number;
  pxH: number;
  url: string;
}

export interface Page {
  id: string;
  kind: PageKind | string;
  name: string;
  path?: string;
  image?: ImageAsset;
  template?: string;
  [other: string]: unknown;
}

export interface Cover {
  spineColor: string;
  spineText: string;
  spineTextColor: string;
  front?: ImageAsset;
  back?: ImageAsset;
  frontPath?: string;
  backPath?: string;
  [other: string]: unknown;
}

export interface Book {
  title: string;
  subtitle: string;
  author: string;
  trim: string;
  bleed: boolean;
  paper: string;
  ink: string;
  blankAfterEach: boolean;
  pages: Page[];
  cover: Cover;
  [other: string]: unknown;
}

export interface TrimSize {
  id: string;
  label: string;
  w: number;
  h: number;
}

export interface PageSize {
  w: number;
  h: number;
}

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface CoverLayout {
  w: number;
  h: number;
  spine: number;
  spineX: number;
}

export interface PrintEntry {
  page: Page | null;
  side: PageSide;
}

// An entry of the printed sequence as the module answers it: the index of its Page in the Book,
// or -1 for an inserted blank. The client maps it to the Page objects the Book holds.
export interface SequenceIndex {
  page: number;
  side: PageSide;
}

// One value of an enumerated Book field as the editor lists it (paper, ink).
export interface ListOption {
  id: string;
  label: string;
}

export interface PageTemplate {
  kind: string;
  label: string;
}

export interface FileFilter {
  name: string;
  extensions: string[];
}

// Page artwork, run by the engine worker (engineWorker().call(name, args)): assets come back as
// descriptions, their encoded bytes stay in the worker's asset store under the id.
export interface ArtworkWorkerFunctions {
  renderTemplate(kind: string, book: Book, count: number): ImageAsset;
  // renderTemplate with the rendering's encoded bytes and its displayCopy, made in the one call.
  renderTemplateWithCopy(kind: string, book: Book, count: number, longest: number): { asset: ImageAsset; bytes: Uint8Array; copy: Uint8Array };
  importImageBytes(path: string, bytes: Uint8Array): ImageAsset;
  // The scan data of a JPEG name walked to its end, as importImageBytes walks it; throws its
  // refusal. Keeps nothing, so any instance can check, several beside the one that imports. Gives
  // back the very bytes it was given, or for a JPEG with slack after its blocks (or without its end
  // marker) the copy without it that importImageBytes keeps.
  checkImageBytes(path: string, bytes: Uint8Array): Uint8Array;
  // importImageBytes for bytes that checkImageBytes passed under the same path: a JPEG's frame
  // header is all that is read again.
  importCheckedImageBytes(path: string, bytes: Uint8Array): ImageAsset;
  resampleImage(asset: ImageAsset | string, w: number, h: number): ImageAsset;
  // A small JPEG of the picture in encoded bytes, fitted into longest × longest (never enlarged),
  // for the grid cells. Keeps nothing, so any instance can make it.
  displayCopy(bytes: Uint8Array, longest: number): Uint8Array;
  // checkImageBytes, then the display copy of the file: the very bytes given back, and the copy.
  checkImageBytesWithCopy(path: string, bytes: Uint8Array, longest: number): { bytes: Uint8Array; copy: Uint8Array };
  // A copy of the asset's encoded bytes, for the page's display handle.
  assetBytes(asset: ImageAsset | string): Uint8Array;
  // Gives the bytes of an asset nothing refers to any more back.
  releaseAsset(id: string): void;
}

export type ExportMode = "kdp" | "digital";

// The PDF builders, run by the engine worker. The book's assets are found in the worker's store by
// id; `resample: true` reduces oversized art with the core's resampleImage; onProgress hears
// (done, total) after every printed entry while the build runs. The result is the file's bytes.
export interface PdfWorkerFunctions {
  buildInteriorPdf(
    book: Book,
    options: { mode: ExportMode | string; resample?: boolean; onProgress?: (done: number, total: number) => void },
  ): Uint8Array;
  buildCoverPdf(book: Book, options?: { resample?: boolean }): Uint8Array;
}

// An image an interior build resamples: the asset, its target size and the position of the entry
// of the printed sequence that first shows it.
export interface PlannedResample {
  id: string;
  w: number;
  h: number;
  entry: number;
}

// Exports on workers of their own (an export worker per build, resampling workers beside it). The
// export worker is handed the Book's assets under the engine worker's ids and the copies resampled
// ahead; its interior build takes each such copy in place of resampling.
export interface ExportWorkerFunctions {
  putAsset(asset: ImageAsset, bytes: Uint8Array): void;
  // Every image the interior build of `book` resamples, once per asset, in the order it meets them.
  interiorResamples(book: Book, mode: ExportMode | string): { total: number; resamples: PlannedResample[] };
  putResampledAsset(sourceId: string, w: number, h: number, copy: ImageAsset, bytes: Uint8Array): void;
  // buildInteriorPdf a few entries at a call, so that copies for the later entries can be handed in
  // between: begin answers the number of entries, each add the number done (onProgress hears each
  // entry it adds), finish the file once every entry is added.
  beginInteriorBuild(book: Book, options: { mode?: ExportMode | string; resample?: boolean }): number;
  addInteriorEntries(upTo: number, onProgress: ((done: number, total: number) => void) | null): number;
  finishInteriorBuild(): Uint8Array;
  // resampleImage of the described asset with these bytes; keeps nothing.
  resampleBytes(asset: ImageAsset, bytes: Uint8Array, w: number, h: number): { asset: ImageAsset; bytes: Uint8Array };
}

export type CheckLevel = "error" | "warn";

export interface Check {
  level: CheckLevel;
  text: string;
}

// The first half of reading a project file: the Book without its images yet, and the paths to
// import, in order (image pages, then the front, then the back cover).
export interface ProjectReading {
  book: Book;
  imports: string[];
}

export interface OpenedProject {
  book: Book;
  missingImages: number;
}

// Opening and saving a project in the engine worker, so that the page never parses, decodes or
// converts the file. readProjectFile takes the file's bytes and keeps the reading under a number
// until openProjectReading takes it with the outcome of each import (the asset, or null where it
// failed), or forgetProjectReading drops it. The Book comes without its pages, which follow as
// UTF-8 JSON texts of at most `pagesPerText` pages each, end to end in `pageTexts` (each ending at
// the next of `pageTextEnds`), and without the file's other top-level members, which the worker
// keeps under the number `keptMembers` (null when there are none) until forgetKeptMembers.
export interface ProjectWorkerFunctions {
  readProjectFile(bytes: Uint8Array): { reading: number; imports: string[] };
  openProjectReading(
    reading: number,
    outcomes: (ImageAsset | null)[],
    pagesPerText: number,
  ): { book: Book; pageTexts: Uint8Array; pageTextEnds: number[]; keptMembers: number | null; missingImages: number };
  forgetProjectReading(reading: number): void;
  forgetKeptMembers(keptMembers: number): void;
  // The project file's UTF-8 bytes for a Book handed over in parts: the Book without its pages,
  // its pages as UTF-8 JSON texts of arrays in book order, and the number of the members an
  // opened file kept.
  projectFileBytes(bookWithoutPages: Book, pageTexts: Uint8Array[], keptMembers: number | null): Uint8Array;
  // The same for a Book whole.
  projectFileText(book: Book): string;
}

// Every function a worker instance answers by name: the engine worker and the workers of their own
// beside it (checkers, copiers, export builders and resamplers) run the one module.
export type WorkerFunctions = ArtworkWorkerFunctions & PdfWorkerFunctions & ExportWorkerFunctions & ProjectWorkerFunctions;
export type WorkerFunctionName = keyof WorkerFunctions;
export type WorkerArgs<F extends WorkerFunctionName> = Parameters<WorkerFunctions[F]>;
export type WorkerAnswer<F extends WorkerFunctionName> = ReturnType<WorkerFunctions[F]>;

// A worker as its callers see it: `fn` of its engine with `args`, whose answer arrives as the
// table says, so that a misspelt name or a wrong argument fails to compile. `transfer` hands
// buffers over without copying them.
export interface WorkerCalls {
  call<F extends WorkerFunctionName>(fn: F, args: WorkerArgs<F>, transfer?: Transferable[]): Promise<WorkerAnswer<F>>;
}

// A worker of its own beside the engine worker (extraEngineWorker()); whoever starts it closes it.
export interface OwnWorker extends WorkerCalls {
  close(): void;
  // Settles once the worker has its engine and answers calls at once (a worker of the page takes
  // a while to start), and rejects when the worker stops or is closed first; without it, the
  // worker answers already.
  readonly started?: Promise<void>;
}

// The functions the page calls synchronously while drawing (the main-thread instance).
export interface Engine {
  newBook(): Book;
  trimSizeOf(book: Book): TrimSize;
  newPageId(): string;
  // The very Page objects of `book`, so that views keyed on them keep their identity.
  printSequence(book: Book): PrintEntry[];
  printPageCount(book: Book): number;
  // The side the page at `index` of book.pages prints on.
  pageSideOf(book: Book, index: number): PageSide;
  maxPageCount(paper: string, ink: string): number;
  gutterFor(count: number): number;
  outsideMargin(bleed: boolean): number;
  pdfPageSize(book: Book): PageSize;
  trimRect(book: Book, side: PageSide | string): Rect;
  safeArea(book: Book, count: number, side: PageSide | string): Rect;
  spineWidth(count: number, paper: string, ink: string): number;
  coverLayout(book: Book, count: number): CoverLayout;
  barcodeZone(book: Book): Rect;
  inchesToPoints(inches: number): number;
  formatInches(inches: number): string;
  templateCacheKey(kind: string, book: Book, count: number): string;
  // Whether an import takes the file as a JPEG and keeps its bytes as read: its name ends in .jpg
  // or .jpeg, letters in any case.
  isJpegName(path: string): boolean;

  preflight(book: Book): Check[];
  defaultProjectFileName(book: Book): string;
  readProjectText(text: string): ProjectReading;
  // One outcome per import of the reading, in order: the asset, or null where the import failed.
  applyProjectImports(reading: ProjectReading, outcomes: (ImageAsset | null)[]): OpenedProject;
  // With a synchronous import only (node, tests); the page awaits between the two halves above.
  bookFromProjectText(text: string, importFn: (path: string) => ImageAsset): OpenedProject;

  readonly trimSizes: TrimSize[];
  readonly paperOptions: ListOption[];
  readonly inkOptions: ListOption[];
  readonly pdfFileFilters: FileFilter[];
  readonly projectFileFilters: FileFilter[];
  readonly bleedSize: number;
  readonly printDpi: number;
  readonly lowDpiThreshold: number;
  readonly minPageCount: number;
  readonly minSpineTextPages: number;
  readonly spineTextInset: number;
  readonly pageTemplates: PageTemplate[];
  readonly imageFileFilters: FileFilter[];
  readonly resampleQuality: number;
}

// The module's own functions: the Engine's, with the printed sequence as indices.
export type RawEngine = Omit<Engine, "printSequence"> & {
  printSequenceIndices(book: Book): SequenceIndex[];
};
