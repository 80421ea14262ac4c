// The Interior tab: the toolbar and the page grid, then the inspector with the preview and the
// two interior exports.
import type { Book, ExportMode, Page, PageSide } from "../../../../engine/client";
import { countText } from "../../state/book";
import { useEngine } from "../context";
import { InteriorInspector } from "../inspector/InteriorInspector";
import { PageGrid } from "./PageGrid";

// What the Interior tab can ask of the window.
export interface PageOperations {
  importImages(): void;
  addTemplatePage(kind: string): void;
  addFrontMatter(): void;
  duplicatePage(id: string): void;
  deletePage(id: string): void;
  movePage(id: string, delta: -1 | 1): void;
  selectPage(id: string): void;
  dragStart(id: string): void;
  dropPage(targetId: string): void;
}

export interface InteriorViewProps {
  book: Book;
  count: number;
  selectedPageId: string | null;
  selectedPage: Page | undefined;
  side: PageSide;
  busy: boolean;
  ops: PageOperations;
  onExport(mode: ExportMode): void;
}

export function InteriorView({ book, count, selectedPageId, selectedPage, side, busy, ops, onExport }: InteriorViewProps) {
  const engine = useEngine();
  return (
    <>
      <main className="interior">
        <div className="toolbar">
          <button type="button" className="primary" onClick={ops.importImages}>
            Import images{"\u2026"}
          </button>
          <div className="menu">
            <button type="button">Add page {"\u25be"}</button>
            <div className="menu-list">
              {engine.pageTemplates.map((t) => (
                <button key={t.kind} type="button" onClick={() => ops.addTemplatePage(t.kind)}>
                  {t.label}
                </button>
              ))}
            </div>
          </div>
          <button type="button" onClick={ops.addFrontMatter}>
            Add front matter
          </button>
          <span className="spacer" />
          <span className="count">{countText(book, count)}</span>
        </div>
        {book.pages.length === 0 ? (
          <div className="empty">
            <p>
              <b>No pages yet.</b>
            </p>
            <p>
              Import a folder of PNG or JPG artwork (they are sorted by filename), or add generated pages like lined, grid
              or a title page.
            </p>
          </div>
        ) : (
          <PageGrid book={book} count={count} selectedPageId={selectedPageId} ops={ops} />
        )}
      </main>
      <InteriorInspector book={book} count={count} page={selectedPage} side={side} busy={busy} onExport={onExport} />
    </>
  );
}
