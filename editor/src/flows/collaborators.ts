// What the flows use of the world around them. EditorWindow hands them the real ones; tests hand
// them the node engine and a fake native side. Every setter applies to the editor's state of the
// moment it is called, never to a state held across a wait.
import type { Book, Cover, FileFilter, ImageAsset, Page } from "../../../engine/client";
import type { OpenDialogOptions, SaveDialogOptions } from "../native/files";

export interface Dialogs {
  openDialog(options: OpenDialogOptions): Promise<string | string[] | null>;
  saveDialog(options: SaveDialogOptions): Promise<string | null>;
}

export interface Files {
  // A text file's bytes, undecoded: the engine worker decodes a project file.
  readFileTextBytes(path: string): Promise<Uint8Array>;
  writeFileBytes(path: string, bytes: Uint8Array): Promise<void>;
}

export interface EditorSetters {
  updatePages(fn: (pages: Page[]) => Page[]): void;
  updateCover(patch: Partial<Cover>): void;
  replaceBook(book: Book): void;
  setBusyText(text: string | null): void;
  setToastText(text: string | null): void;
  setProjectPath(path: string): void;
}

export interface Importer {
  importImage(path: string): Promise<ImageAsset>;
  importInOrder(paths: readonly string[], keepGoing: boolean): Promise<(ImageAsset | null)[]>;
}

export interface FilterLists {
  imageFileFilters: FileFilter[];
  projectFileFilters: FileFilter[];
  pdfFileFilters: FileFilter[];
}

// The error as text after a toast's prefix: a native failure is its message string, unchanged; an
// Error raised in the page reads as its kind, a colon, a blank and its message.
export const errorText = (error: unknown): string => String(error);
