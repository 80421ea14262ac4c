// The page grid: one cell per page in book order, keyed by the page's id so a moved page keeps
// its cell and its thumbnail's artwork. Only the rows near the screen are drawn (gridWindow.ts),
// and the rows of the cell with keyboard focus and of the cell being dragged, wherever they are.
import { memo, useRef, useState, type FocusEvent, type MouseEvent, type ReactElement } from "react";
import type { Book, Page } from "../../../../engine/client";
import { useEngine } from "../context";
import { PageThumbnail } from "../thumbnail/PageThumbnail";
import { rowSpans, useGridWindow } from "./gridWindow";
import type { PageOperations } from "./InteriorView";

export interface PageGridProps {
  book: Book;
  count: number;
  selectedPageId: string | null;
  ops: PageOperations;
}

const cellId = (target: EventTarget | null) => (target instanceof Element ? target.closest("li[data-id]")?.getAttribute("data-id") : null) ?? null;

export function PageGrid({ book, count, selectedPageId, ops }: PageGridProps) {
  const trim = useEngine().trimSizeOf(book);
  const aspect = `${trim.w} / ${trim.h}`;
  const pages = book.pages;
  const list = useRef<HTMLOListElement>(null);
  const { metrics, near } = useGridWindow(list, pages.length);
  const [focusedId, setFocusedId] = useState<string | null>(null);
  const [draggedId, setDraggedId] = useState<string | null>(null);

  const columns = metrics?.columns ?? 1;
  const rows = Math.ceil(pages.length / columns);
  const kept = [focusedId, draggedId].flatMap((id) => {
    const i = id === null ? -1 : pages.findIndex((p) => p.id === id);
    return i < 0 ? [] : [Math.floor(i / columns)];
  });
  // Until the grid has been measured (one column assumed) only its first cells are drawn.
  const spans = rowSpans(near, metrics ? kept : [], rows);

  const items: ReactElement[] = [];
  let next = 0; // the first row not yet drawn or stood in for
  const standIn = (upTo: number) => {
    if (upTo > next && metrics)
      items.push(
        <li key={`gap-${next}`} className="gap" aria-hidden style={{ gridColumn: "1 / -1", height: (upTo - next) * metrics.pitch - metrics.gap }} />,
      );
  };
  for (const span of spans) {
    standIn(span.first);
    const end = Math.min(pages.length, (span.last + 1) * columns);
    for (let i = span.first * columns; i < end; i++) {
      const page = pages[i];
      items.push(
        <PageCell
          key={page.id}
          page={page}
          number={i + 1}
          book={book}
          count={count}
          selected={page.id === selectedPageId}
          aspect={aspect}
          ops={ops}
        />,
      );
    }
    next = span.last + 1;
  }
  standIn(rows);

  return (
    <ol
      ref={list}
      className="grid"
      // Rows of whole pixels, each cell at the top of its row: a stand-in's height is then exactly
      // that of the rows it stands for (gridWindow.ts).
      style={metrics ? { gridAutoRows: `minmax(${metrics.rowHeight}px, auto)` } : undefined}
      onFocus={(e: FocusEvent) => setFocusedId(cellId(e.target))}
      onBlur={(e: FocusEvent) => {
        if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setFocusedId(null);
      }}
      onDragStart={(e) => setDraggedId(cellId(e.target))}
      onDragEnd={() => setDraggedId(null)}
    >
      {items}
    </ol>
  );
}

const rowActions: [string, string, (ops: PageOperations, id: string) => void][] = [
  ["\u2191", "Move up", (ops, id) => ops.movePage(id, -1)],
  ["\u2193", "Move down", (ops, id) => ops.movePage(id, 1)],
  ["\u29c9", "Duplicate", (ops, id) => ops.duplicatePage(id)],
  ["\u2715", "Remove", (ops, id) => ops.deletePage(id)],
];

interface PageCellProps {
  page: Page;
  number: number;
  book: Book;
  count: number;
  selected: boolean;
  aspect: string;
  ops: PageOperations;
}

const PageCell = memo(function PageCell({ page, number, book, count, selected, aspect, ops }: PageCellProps) {
  const id = page.id;
  // A row action does its action and nothing else: the press never reaches the cell.
  const act = (action: (typeof rowActions)[number][2]) => (e: MouseEvent) => {
    e.stopPropagation();
    action(ops, id);
  };
  return (
    <li
      className={selected ? "sel" : undefined}
      data-id={id}
      draggable
      onClick={() => ops.selectPage(id)}
      onDragStart={(e) => {
        e.dataTransfer.effectAllowed = "move";
        e.dataTransfer.setData("text/plain", page.name);
        ops.dragStart(id);
      }}
      onDragOver={(e) => {
        e.preventDefault();
        e.dataTransfer.dropEffect = "move";
      }}
      onDrop={(e) => {
        e.preventDefault();
        ops.dropPage(id);
      }}
    >
      <PageThumbnail page={page} book={book} count={count} aspect={aspect} />
      <div className="meta">
        <span className="num">{number}</span>
        <span className="name" title={page.name}>
          {page.name}
        </span>
      </div>
      <div className="row-actions">
        {rowActions.map(([text, tooltip, action]) => (
          <button key={tooltip} type="button" title={tooltip} onClick={act(action)}>
            {text}
          </button>
        ))}
      </div>
    </li>
  );
});
