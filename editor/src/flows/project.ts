// Saving and opening project files.
import type { Book, Engine } from "../../../engine/client";
import { plural } from "../state/book";
import { errorText, type Dialogs, type EditorSetters, type FilterLists, type Files, type Importer } from "./collaborators";

export interface SaveDeps {
  engine: Pick<Engine, "projectFileText" | "defaultProjectFileName">;
  dialogs: Pick<Dialogs, "saveDialog">;
  files: Pick<Files, "writeFileText">;
  filters: Pick<FilterLists, "projectFileFilters">;
  window: Pick<EditorSetters, "setProjectPath" | "setToastText">;
}

// Writes the Book of the moment Save was pressed. Asks for a path only while none is known; a
// failure of the dialog or the write shows nothing and changes nothing.
export async function saveProject(deps: SaveDeps, book: Book, projectPath: string | null) {
  try {
    const text = deps.engine.projectFileText(book);
    const target =
      projectPath ??
      (await deps.dialogs.saveDialog({
        defaultPath: deps.engine.defaultProjectFileName(book),
        filters: deps.filters.projectFileFilters,
      }));
    if (!target) return;
    await deps.files.writeFileText(target, text);
    deps.window.setProjectPath(target);
    deps.window.setToastText("Project saved");
  } catch {
    // nothing is shown: the project path and the Book stay as they were
  }
}

export interface OpenDeps {
  engine: Pick<Engine, "readProjectText" | "applyProjectImports">;
  dialogs: Pick<Dialogs, "openDialog">;
  files: Pick<Files, "readFileText">;
  artwork: Importer;
  filters: Pick<FilterLists, "projectFileFilters">;
  window: Pick<EditorSetters, "replaceBook" | "setProjectPath" | "setBusyText" | "setToastText">;
}

// Reads a project and imports its images again, one after another (image pages, then the front,
// then the back cover). An image that cannot be imported drops its page, or leaves its cover image
// out with its path kept, and is counted. The opened Book replaces the whole Book when it ends.
export async function openProject(deps: OpenDeps) {
  let path: string | string[] | null;
  try {
    path = await deps.dialogs.openDialog({ multiple: false, filters: deps.filters.projectFileFilters });
  } catch (error) {
    // The dialog refused the choice: the book and the path stay.
    deps.window.setToastText(`Could not open project: ${errorText(error)}`);
    return;
  }
  if (typeof path !== "string") return;
  deps.window.setBusyText("Opening project\u2026");
  try {
    const reading = deps.engine.readProjectText(await deps.files.readFileText(path));
    const outcomes = await deps.artwork.importInOrder(reading.imports, true);
    const { book, missingImages } = deps.engine.applyProjectImports(reading, outcomes);
    deps.window.replaceBook(book);
    deps.window.setProjectPath(path);
    deps.window.setToastText(
      missingImages === 0 ? "Project opened" : `Opened \u2014 ${plural(missingImages, "image")} could not be found`,
    );
  } catch (error) {
    deps.window.setToastText(`Could not open project: ${errorText(error)}`);
  } finally {
    deps.window.setBusyText(null);
  }
}
