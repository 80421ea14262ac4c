// Importing artwork files as image pages: all of the chosen files or none of them.
import { appendPages, imagePage, naturalOrder } from "../state/pages";
import { plural } from "../state/book";
import type { Page } from "../../../engine/client";
import { errorText, type Dialogs, type EditorSetters, type FilterLists, type Importer } from "./collaborators";

export interface ImportImagesDeps {
  dialogs: Pick<Dialogs, "openDialog">;
  assets: Importer;
  filters: Pick<FilterLists, "imageFileFilters">;
  newPageId(): string;
  editor: Pick<EditorSetters, "updatePages" | "setBusyText" | "setToastText">;
}

export async function importImages({ dialogs, assets, filters, newPageId, editor }: ImportImagesDeps): Promise<void> {
  let answer: string | string[] | null;
  try {
    answer = await dialogs.openDialog({ multiple: true, filters: filters.imageFileFilters });
  } catch (error) {
    // The dialog refused the choice (a file in a folder whose name is no UTF-8): nothing is added.
    editor.setToastText(`Import failed: ${errorText(error)}`);
    return;
  }
  if (answer === null || answer === undefined) return;
  const paths = naturalOrder(Array.isArray(answer) ? answer : [answer]);
  if (paths.length === 0) return;

  editor.setBusyText(`Importing ${plural(paths.length, "image")}\u2026`);
  try {
    // One file at a time, so memory holds one decoded picture at a time. The pages wait aside and
    // join the book only when every file has imported.
    const images = await assets.importInOrder(paths, false);
    const pages: Page[] = paths.map((path, i) => imagePage(newPageId(), path, images[i]!));
    editor.updatePages((current) => appendPages(current, pages));
    editor.setToastText(`Added ${plural(pages.length, "page")}`);
  } catch (error) {
    editor.setToastText(`Import failed: ${errorText(error)}`);
  } finally {
    editor.setBusyText(null);
  }
}
