// The three PDF exports: a save dialog, the build on a worker of its own, one write of the whole
// file. Each works from start to end on the Book of the moment its button was pressed, and holds
// up no other flow meanwhile.
import type { Book, Check, ExportMode } from "../../../engine/client";
import type { Exporter } from "../assets/exporter";
import { cleanedTitle, megabytes } from "../state/book";
import { fileName } from "../state/pages";
import { errorText, type Dialogs, type EditorSetters, type FilterLists, type Files } from "./collaborators";

export interface ExportDeps {
  dialogs: Pick<Dialogs, "saveDialog">;
  files: Pick<Files, "writeFileBytes">;
  exporter: Exporter;
  filters: Pick<FilterLists, "pdfFileFilters">;
  editor: Pick<EditorSetters, "setBusyText" | "setToastText">;
}

// The save path for a PDF, or null when the user cancelled or the dialog itself failed.
async function askPdfPath({ dialogs, filters }: ExportDeps, defaultPath: string): Promise<string | null> {
  try {
    return (await dialogs.saveDialog({ defaultPath, filters: filters.pdfFileFilters })) ?? null;
  } catch {
    return null;
  }
}

// Builds with `build`, writes the bytes, and reports. The busy box is cleared after the toast.
async function buildAndWrite(
  { files, editor }: ExportDeps,
  path: string,
  build: () => Promise<Uint8Array>,
  savedText: (path: string, bytes: Uint8Array) => string,
): Promise<void> {
  try {
    // The PDF is held whole once: the worker hands its buffer over and the write takes it as is.
    const bytes = await build();
    await files.writeFileBytes(path, bytes);
    editor.setToastText(savedText(path, bytes));
  } catch (error) {
    editor.setToastText(`Export failed: ${errorText(error)}`);
  } finally {
    editor.setBusyText(null);
  }
}

export async function exportInterior(deps: ExportDeps, book: Book, errorChecks: Check[], mode: ExportMode | string) {
  const kdp = mode === "kdp";
  if (kdp && errorChecks.length > 0) {
    deps.editor.setToastText("Fix the errors before exporting for KDP.");
    return;
  }
  const path = await askPdfPath(deps, `${cleanedTitle(book.title)}-${kdp ? "interior-KDP" : "digital"}.pdf`);
  if (path === null) return;
  deps.editor.setBusyText("Building PDF\u2026");
  const onProgress = (done: number, total: number) => deps.editor.setBusyText(`Building PDF\u2026 ${done}/${total}`);
  await buildAndWrite(
    deps,
    path,
    () => deps.exporter.buildInteriorPdf(book, kdp ? "kdp" : "digital", onProgress),
    (p, bytes) => `Saved ${fileName(p)} (${megabytes(bytes.length)} MB)`,
  );
}

export async function exportCover(deps: ExportDeps, book: Book) {
  if (!book.cover.front) {
    deps.editor.setToastText("Add a front cover image first.");
    return;
  }
  const path = await askPdfPath(deps, `${cleanedTitle(book.title)}-cover-KDP.pdf`);
  if (path === null) return;
  deps.editor.setBusyText("Building cover\u2026");
  await buildAndWrite(
    deps,
    path,
    () => deps.exporter.buildCoverPdf(book),
    (p) => `Saved ${fileName(p)}`,
  );
}
