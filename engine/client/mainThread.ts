// The main-thread engine over the module's own functions. The printed sequence crosses as indices
// and is mapped here to the Pages the Book already holds: nothing of the Book is converted back,
// and a view keyed on a Page object gets that very object.
import type { Book, Engine, PrintEntry, RawEngine } from "./types";

export function printSequenceOf(raw: RawEngine, book: Book): PrintEntry[] {
  return raw.printSequenceIndices(book).map(({ page, side }) => ({ page: page < 0 ? null : book.pages[page], side }));
}

// The module's functions and constants as they are, with printSequence beside them.
export function mainThreadEngine<T extends RawEngine>(raw: T): T & Engine {
  const engine = Object.create(raw) as T & Engine;
  engine.printSequence = (book: Book) => printSequenceOf(raw, book);
  return engine;
}
