// Saving and opening project files.
import type { Book, Engine, Page, WorkerAnswer, WorkerCalls } from "../../../engine/client";
import { plural } from "../state/book";
import { errorText, type Dialogs, type EditorSetters, type FilterLists, type Files, type Importer } from "./collaborators";

export interface SaveDeps {
  engine: Pick<Engine, "projectFileText" | "defaultProjectFileName">;
  dialogs: Pick<Dialogs, "saveDialog">;
  files: Pick<Files, "writeFileText">;
  filters: Pick<FilterLists, "projectFileFilters">;
  editor: Pick<EditorSetters, "setProjectPath" | "setToastText">;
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
    deps.editor.setProjectPath(target);
    deps.editor.setToastText("Project saved");
  } catch {
    // nothing is shown: the project path and the Book stay as they were
  }
}

export interface OpenDeps {
  // The engine worker: it parses the text and rebuilds the Book, so the page never parses.
  worker: WorkerCalls;
  dialogs: Pick<Dialogs, "openDialog">;
  files: Pick<Files, "readFileText">;
  assets: Importer;
  filters: Pick<FilterLists, "projectFileFilters">;
  editor: Pick<EditorSetters, "replaceBook" | "setBusyText" | "setProjectPath" | "setToastText">;
}

type OpenedProject = WorkerAnswer<"openProjectText">;

// Pages per JSON text of an opened Book: each text is read between two frames of the window.
const pagesPerText = 2000;

// The opened Book's pages, read one text at a time with a turn of the event loop between, into the
// one list the Book keeps.
async function withPagesRead(opened: OpenedProject): Promise<Book> {
  const pages: Page[] = [];
  for (const text of opened.pageTexts) {
    for (const page of JSON.parse(text) as Page[]) pages.push(page);
    await new Promise((resolve) => setTimeout(resolve, 0));
  }
  opened.book.pages = pages;
  return opened.book;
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
    deps.editor.setToastText(`Could not open project: ${errorText(error)}`);
    return;
  }
  if (typeof path !== "string") return;
  deps.editor.setBusyText("Opening project\u2026");
  try {
    const text = await deps.files.readFileText(path);
    const imports = await deps.worker.call("projectImportPaths", [text]);
    const outcomes = await deps.assets.importInOrder(imports, true);
    const opened = await deps.worker.call("openProjectText", [text, outcomes, pagesPerText]);
    deps.editor.replaceBook(await withPagesRead(opened));
    deps.editor.setProjectPath(path);
    deps.editor.setToastText(
      opened.missingImages === 0 ? "Project opened" : `Opened \u2014 ${plural(opened.missingImages, "image")} could not be found`,
    );
  } catch (error) {
    deps.editor.setToastText(`Could not open project: ${errorText(error)}`);
  } finally {
    deps.editor.setBusyText(null);
  }
}
