import { memo, type MouseEvent } from "react";
import type { Book, Page } from "../../../../engine/client";
import { useEngine } from "../context";
import { PageThumbnail } from "../thumbnail/PageThumbnail";
import type { PageOperations } from "./PagesView";

export interface PageGridProps {
  book: Book;
  count: number;
  selectedPageId: string | null;
  ops: PageOperations;
}

// One cell per page in book order, keyed by the page's id so a moved page keeps its cell and
// its thumbnail's artwork.
export function PageGrid({ book, count, selectedPageId, ops }: PageGridProps) {
  const trim = useEngine().trimSizeOf(book);
  const aspect = `${trim.w} / ${trim.h}`;
  return (
    <ol className="grid">
      {book.pages.map((page, i) => (
        <PageCell
          key={page.id}
          page={page}
          number={i + 1}
          book={book}
          count={count}
          selected={page.id === selectedPageId}
          aspect={aspect}
          ops={ops}
        />
      ))}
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
