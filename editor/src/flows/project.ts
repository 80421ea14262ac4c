// Saving and opening project files. The engine worker reads and writes the file's text; the page
// hands it bytes and gets bytes back, and handles a long book's pages in pieces between its
// frames, so that neither a long book nor a large file holds the window up.
import type { Book, Engine, Page, WorkerAnswer, WorkerCalls } from "../../../engine/client";
import { plural } from "../state/book";
import { errorText, type Dialogs, type EditorSetters, type FilterLists, type Files, type Importer } from "./collaborators";

// An opened Book keeps its file's other top-level members (a version, members of other programs)
// in the engine worker, which gave them a number and lays them into the file again at each Save:
// the page never holds them, so a large one costs its thread nothing. The Book carries a token of
// the number, which every change of the Book spreads into the next; once no Book refers to the
// token any more, the worker lets go of them.
export const keptMembers = Symbol("the opened file's other members");

interface KeptMembers {
  readonly number: number;
}

type KeepingBook = Book & { [keptMembers]?: KeptMembers };

const forgetting = new FinalizationRegistry<{ worker: WorkerCalls; number: number }>(({ worker, number }) => {
  worker.call("forgetKeptMembers", [number]).catch(() => {}); // a closed worker keeps nothing anyway
});

// The number of the members an opened file kept, or null.
export const keptMembersOf = (book: Book): number | null => (book as KeepingBook)[keptMembers]?.number ?? null;

// Pages per JSON text of a Book's pages, each read or written between two frames of the window.
const pagesPerText = 2000;

const nextTurn = () => new Promise((resolve) => setTimeout(resolve, 0));

export interface SaveDeps {
  // The engine worker, which writes the file's text.
  worker: WorkerCalls;
  engine: Pick<Engine, "defaultProjectFileName">;
  dialogs: Pick<Dialogs, "saveDialog">;
  files: Pick<Files, "writeFileBytes">;
  filters: Pick<FilterLists, "projectFileFilters">;
  editor: Pick<EditorSetters, "setProjectPath" | "setToastText">;
}

// The project file of the Book, made in the engine worker from the Book without its pages, its
// pages as JSON texts of a piece each, and what an opened file kept.
async function projectFileBytes(worker: WorkerCalls, book: Book): Promise<Uint8Array> {
  const encoder = new TextEncoder();
  const texts: Uint8Array[] = [];
  for (let at = 0; at < book.pages.length; at += pagesPerText) {
    texts.push(encoder.encode(JSON.stringify(book.pages.slice(at, at + pagesPerText))));
    await nextTurn();
  }
  const transfer = texts.map((t) => t.buffer as ArrayBuffer);
  return worker.call("projectFileBytes", [{ ...book, pages: [] }, texts, keptMembersOf(book)], transfer);
}

// Writes the Book of the moment Save was pressed. Asks for a path only while none is known; a
// failure of the dialog or the write shows nothing and changes nothing.
export async function saveProject(deps: SaveDeps, book: Book, projectPath: string | null) {
  try {
    const making = projectFileBytes(deps.worker, book);
    making.catch(() => {}); // seen below, unless the dialog ends the save first
    const target =
      projectPath ??
      (await deps.dialogs.saveDialog({
        defaultPath: deps.engine.defaultProjectFileName(book),
        filters: deps.filters.projectFileFilters,
      }));
    if (!target) return;
    await deps.files.writeFileBytes(target, await making);
    deps.editor.setProjectPath(target);
    deps.editor.setToastText("Project saved");
  } catch {
    // nothing is shown: the project path and the Book stay as they were
  }
}

export interface OpenDeps {
  // The engine worker: it decodes and parses the file and rebuilds the Book.
  worker: WorkerCalls;
  dialogs: Pick<Dialogs, "openDialog">;
  files: Pick<Files, "readFileTextBytes">;
  assets: Importer;
  filters: Pick<FilterLists, "projectFileFilters">;
  editor: Pick<EditorSetters, "replaceBook" | "setBusyText" | "setProjectPath" | "setToastText">;
}

type OpenedProject = WorkerAnswer<"openProjectReading">;

// The opened Book, its pages read one text at a time with a turn of the event loop between, into
// the one list the Book keeps.
async function openedBook(worker: WorkerCalls, opened: OpenedProject): Promise<Book> {
  // Taken first: should the pages not read, the worker still hears that nothing refers to them.
  const kept = opened.keptMembers === null ? undefined : { number: opened.keptMembers };
  if (kept) forgetting.register(kept, { worker, number: kept.number });
  const decoder = new TextDecoder();
  const pages: Page[] = [];
  let start = 0;
  for (const end of opened.pageTextEnds) {
    for (const page of JSON.parse(decoder.decode(opened.pageTexts.subarray(start, end))) as Page[]) pages.push(page);
    start = end;
    await nextTurn();
  }
  const book: KeepingBook = { ...opened.book, pages };
  if (kept) book[keptMembers] = kept;
  return book;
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
    const bytes = await deps.files.readFileTextBytes(path);
    const { reading, imports } = await deps.worker.call("readProjectFile", [bytes], [bytes.buffer]);
    let opened: OpenedProject;
    try {
      const outcomes = await deps.assets.importInOrder(imports, true);
      opened = await deps.worker.call("openProjectReading", [reading, outcomes, pagesPerText]);
    } catch (error) {
      deps.worker.call("forgetProjectReading", [reading]).catch(() => {});
      throw error;
    }
    deps.editor.replaceBook(await openedBook(deps.worker, opened));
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
