// Which rows of the page grid are in the document. A long book would otherwise hold a cell, a
// thumbnail and its picture for every page (200,000 cells take the window seconds to lay out); the
// rows within a screen of the visible part are drawn, and each run of rows beyond them is one
// empty row of their height, so that the grid keeps its size, its scroll position and every
// cell's place.
import { useLayoutEffect, useState, type RefObject } from "react";

// Rows counted from 0; `last` included.
export interface RowSpan {
  first: number;
  last: number;
}

// The grid as laid out: cells per row, the height of every row (whole pixels) and the gap between
// rows, and the distance from one row's top to the next one's.
export interface GridMetrics {
  columns: number;
  rowHeight: number;
  gap: number;
  pitch: number;
}

// The metrics of a grid whose cells measure `cellHeight`. Each row is given a whole number of
// pixels, at least half a pixel more than its cells: a cell's height as laid out differs by a
// fraction of a pixel from one place in a long grid to another, and rows as tall as their cells
// would put a stand-in for 50,000 rows that fraction times 50,000 off the rows drawn after it (and
// each measure of another cell would move them all again).
export function gridMetrics(columns: number, cellHeight: number, gap: number): GridMetrics {
  const rowHeight = Math.ceil(cellHeight + 0.5);
  return { columns, rowHeight, gap, pitch: rowHeight + gap };
}

// The spans of rows to draw, in order and apart: the rows near the screen, and around each row in `kept` (the
// cell holding keyboard focus, the cell being dragged) that row and its neighbours, so that the
// focus and a drag stay in the document and Tab reaches the next cell. Rows beyond `rows` are cut.
export function rowSpans(near: RowSpan, kept: readonly number[], rows: number): RowSpan[] {
  const spans = [near, ...kept.map((row) => ({ first: row - 1, last: row + 1 }))]
    .map(({ first, last }) => ({ first: Math.max(0, first), last: Math.min(rows - 1, last) }))
    .filter(({ first, last }) => first <= last)
    .sort((a, b) => a.first - b.first);
  const merged: RowSpan[] = [];
  for (const span of spans) {
    const before = merged[merged.length - 1];
    if (before && span.first <= before.last + 1) before.last = Math.max(before.last, span.last);
    else merged.push({ ...span });
  }
  return merged;
}

// Rows drawn before the grid has been measured: enough for a large screen.
const firstRows: RowSpan = { first: 0, last: 15 };

// The grid's metrics and the rows within a screen of the visible part of its scrolling main area,
// measured again whenever the area scrolls or the grid changes size. `cells` is the number of
// cells, so that the rows drawn follow a grid that grows or shrinks.
export function useGridWindow(list: RefObject<HTMLOListElement | null>, cells: number) {
  const [state, setState] = useState<{ metrics: GridMetrics | null; near: RowSpan }>({ metrics: null, near: firstRows });

  useLayoutEffect(() => {
    const grid = list.current;
    const area = grid?.closest("main");
    if (!grid || !area) return;
    let metrics: GridMetrics | null = null;
    const measure = () => {
      const style = getComputedStyle(grid);
      const columns = Math.max(1, style.gridTemplateColumns.split(" ").filter(Boolean).length);
      const gap = parseFloat(style.rowGap) || 0;
      const cell = grid.querySelector<HTMLElement>(":scope > li:not(.gap)");
      const height = cell?.getBoundingClientRect().height ?? 0;
      metrics = height > 0 ? gridMetrics(columns, height, gap) : null;
    };
    const update = () => {
      if (!metrics) measure();
      if (!metrics) return;
      const { pitch } = metrics;
      const gridTop = grid.getBoundingClientRect().top - area.getBoundingClientRect().top + parseFloat(getComputedStyle(grid).paddingTop);
      const top = -gridTop;
      const screen = Math.max(1, Math.ceil(area.clientHeight / pitch));
      const visibleFirst = Math.floor(Math.max(0, top) / pitch);
      const visibleLast = Math.floor(Math.max(0, top + area.clientHeight) / pitch);
      const near = { first: Math.max(0, visibleFirst - screen), last: visibleLast + screen };
      const m = metrics;
      setState((s) =>
        s.metrics &&
        s.metrics.columns === m.columns &&
        s.metrics.pitch === m.pitch &&
        s.near.first === near.first &&
        s.near.last === near.last
          ? s
          : { metrics: m, near },
      );
    };
    const resized = () => {
      metrics = null;
      update();
    };
    update();
    const observer = new ResizeObserver(resized);
    observer.observe(grid);
    area.addEventListener("scroll", update, { passive: true });
    return () => {
      observer.disconnect();
      area.removeEventListener("scroll", update);
    };
  }, [list, cells, state.metrics === null]);

  return state;
}
