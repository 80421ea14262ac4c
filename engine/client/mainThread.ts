// The main-thread engine over the module's own functions. The printed sequence crosses as indices
// and is mapped here to the Pages the Book already holds: nothing of the Book is converted back,
// and a view keyed on a Page object gets that very object.
//
// The questions of print geometry and checks (and the project file's proposed name, which reads
// the title) are handed a summary of the Book in place of the Book: its members without the pages and other members of a project file, and the pages as three
// numbers each (the module reads the summary, see its conversion). Made once per Book and, for
// the pages, once per page list, so a long book costs a few milliseconds per change instead of a
// conversion of every page.
import type { Book, Engine, PrintEntry, RawEngine } from "./types";

export function printSequenceOf(raw: Pick<RawEngine, "printSequenceIndices">, book: Book): PrintEntry[] {
  return raw.printSequenceIndices(book).map(({ page, side }) => ({ page: page < 0 ? null : book.pages[page], side }));
}

// The functions whose first argument is a Book that they ask only the summary of.
const askingTheSummary = [
  "trimSizeOf",
  "printSequenceIndices",
  "printPageCount",
  "pageSideOf",
  "pdfPageSize",
  "trimRect",
  "safeArea",
  "coverLayout",
  "barcodeZone",
  "preflight",
  "defaultProjectFileName",
] as const;

const summaries = new WeakMap<Book, Book>();
const pageSummaries = new WeakMap<Book["pages"], Int32Array>();

function pageSummary(pages: Book["pages"]): Int32Array {
  let summary = pageSummaries.get(pages);
  if (!summary) {
    summary = new Int32Array(3 * pages.length);
    pages.forEach((page, i) => {
      if (page.kind !== "image") return;
      summary![3 * i] = page.image ? 2 : 1;
      summary![3 * i + 1] = page.image?.pxW ?? 0;
      summary![3 * i + 2] = page.image?.pxH ?? 0;
    });
    pageSummaries.set(pages, summary);
  }
  return summary;
}

export function summaryOf(book: Book): Book {
  let summary = summaries.get(book);
  if (!summary) {
    const { title, subtitle, author, trim, bleed, paper, ink, blankAfterEach, cover } = book;
    summary = { title, subtitle, author, trim, bleed, paper, ink, blankAfterEach, cover, pages: [] };
    Object.defineProperty(summary, "pageSummary", { value: pageSummary(book.pages), enumerable: false });
    summaries.set(book, summary);
  }
  return summary;
}

// The module's functions and constants as they are, with printSequence beside them.
export function mainThreadEngine<T extends RawEngine>(raw: T): T & Engine {
  const engine = Object.create(raw) as T & Engine;
  for (const name of askingTheSummary) {
    const f = raw[name] as (book: Book, ...rest: unknown[]) => unknown;
    (engine as unknown as Record<string, unknown>)[name] = (book: Book, ...rest: unknown[]) =>
      f.call(raw, book && typeof book === "object" ? summaryOf(book) : book, ...rest);
  }
  // The template cache key takes the Book as its second argument, so it is not in the list above;
  // every thumbnail asks it as it draws, so it too is handed the summary.
  engine.templateCacheKey = (kind: string, book: Book, count: number) => raw.templateCacheKey(kind, summaryOf(book), count);
  engine.printSequence = (book: Book) => printSequenceOf(engine, book);
  return engine;
}
