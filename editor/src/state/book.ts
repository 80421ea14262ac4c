// Pure operations on the Book and the texts the views derive from it. A Book is never changed in
// place: every operation returns a new one made from the old one and the changed fields.
import type { Book, Cover, Page, PageSize, TrimSize } from "../../../engine/client";

export const INCH = '"';

// formatInches, handed in by the views (the engine's).
type Inches = (x: number) => string;

// A length with its inch mark, 0.375", and a size, 8.5 × 11".
export const inchText = (x: number, inches: Inches) => `${inches(x)}${INCH}`;
export const sizeText = (w: number, h: number, inches: Inches) => `${inches(w)} \u00d7 ${inchText(h, inches)}`;

export function patchBook(book: Book, patch: Partial<Book>): Book {
  return { ...book, ...patch };
}

// A new Book in every case, also when fn hands the same list back.
export function withPages(book: Book, fn: (pages: Page[]) => Page[]): Book {
  return { ...book, pages: fn(book.pages) };
}

export function withCover(book: Book, patch: Partial<Cover>): Book {
  return { ...book, cover: { ...book.cover, ...patch } };
}

// "s" for every number but exactly one.
export const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

// The toolbar's count: "12 pages · 24 with blanks".
export function countText(book: Book, count: number): string {
  const pages = plural(book.pages.length, "page");
  return book.blankAfterEach ? `${pages} \u00b7 ${count} with blanks` : pages;
}

// The word stays "pages" whatever the count.
export function kdpExportHint(page: PageSize, count: number, inches: Inches): string {
  return `${sizeText(page.w, page.h, inches)}, ${count} pages, 300 DPI, images embedded.`;
}

export function digitalExportHint(trim: TrimSize, blankAfterEach: boolean, inches: Inches): string {
  return `${sizeText(trim.w, trim.h, inches)}, no bleed${blankAfterEach ? ", blank pages included" : ""}.`;
}

// The base of every proposed PDF name: ASCII letters, digits, "_", "-" and spaces of the title,
// spaces at the ends stripped; "book" when nothing is left.
export function cleanedTitle(title: string): string {
  const kept = (title === "" ? "book" : title).replace(/[^A-Za-z0-9_\- ]/g, "").replace(/^ +| +$/g, "");
  return kept === "" ? "book" : kept;
}

// A PDF's size for a toast: units of 1,048,576 bytes with one decimal, an exact half going up.
// Integer arithmetic keeps the halves exact.
export function megabytes(bytes: number): string {
  const tenths = Math.floor((bytes * 10 + 524_288) / 1_048_576);
  return `${Math.floor(tenths / 10)}.${tenths % 10}`;
}

// The two tabs of the window: "interior" shows as Interior, "cover" as Cover.
export type EditorTab = "interior" | "cover";
