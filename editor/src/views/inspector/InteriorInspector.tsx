// The Interior tab's inspector: the preview of the selected page and the two interior exports.
import type { Book, ExportMode, Page, PageSide } from "../../../../engine/client";
import { digitalExportHint, kdpExportHint } from "../../state/book";
import { useEngine } from "../context";
import { PagePreview } from "../preview/PagePreview";

export interface InteriorInspectorProps {
  book: Book;
  count: number;
  page: Page | undefined;
  side: PageSide;
  busy: boolean;
  onExport(mode: ExportMode): void;
}

const guides: [string, string][] = [
  ["g-bleed", "Bleed"],
  ["g-trim", "Trim"],
  ["g-safe", "Safe area"],
];

export function InteriorInspector({ book, count, page, side, busy, onExport }: InteriorInspectorProps) {
  const engine = useEngine();
  const inches = engine.formatInches;
  const exportDisabled = busy || book.pages.length === 0;
  return (
    <aside className="inspector">
      <h2>Preview</h2>
      {page ? (
        // One preview per page: a newly selected page never shows the artwork of the one before.
        <PagePreview key={page.id} page={page} book={book} count={count} side={side} />
      ) : (
        <p className="hint">Select a page to see it with trim, bleed and safe-area guides.</p>
      )}
      <div className="legend">
        {guides.map(([guide, caption]) => (
          <span key={guide}>
            <i className={guide} />
            {caption}
          </span>
        ))}
      </div>
      <h2>Export</h2>
      <button type="button" className="primary block" disabled={exportDisabled} onClick={() => onExport("kdp")}>
        Interior PDF for KDP
      </button>
      <p className="hint">{kdpExportHint(engine.pdfPageSize(book), count, inches)}</p>
      <button type="button" className="block" disabled={exportDisabled} onClick={() => onExport("digital")}>
        Digital PDF (Etsy download)
      </button>
      <p className="hint">{digitalExportHint(engine.trimSizeOf(book), book.blankAfterEach, inches)}</p>
    </aside>
  );
}
