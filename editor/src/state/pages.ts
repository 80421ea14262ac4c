// Pure operations on the page list. Each takes the current list and returns the next one; the
// window applies them through updatePages, so they always act on the list of that moment. New ids
// come in as arguments (the engine's newPageId), which keeps these functions free of the clock.
import type { ImageAsset, Page, PageTemplate } from "../../../engine/client";

// The part of a path after its last "/", or the whole path when it holds none.
export function fileName(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}

export function imagePage(id: string, path: string, image: ImageAsset): Page {
  return { id, kind: "image", name: fileName(path), path, image };
}

export function templatePage(id: string, kind: string, templates: readonly PageTemplate[]): Page {
  const label = templates.find((t) => t.kind === kind)?.label ?? kind;
  return { id, kind: "template", name: label, template: kind };
}

export function appendPages(pages: Page[], added: Page[]): Page[] {
  return added.length === 0 ? pages : [...pages, ...added];
}

// The title page, the copyright page and the "belongs to" page, in that order, before everything.
export const frontMatterKinds = ["title", "copyright", "belongs"] as const;

export function addFrontMatter(
  pages: Page[],
  ids: readonly [string, string, string],
  templates: readonly PageTemplate[],
): Page[] {
  return [...frontMatterKinds.map((kind, i) => templatePage(ids[i], kind, templates)), ...pages];
}

export function deletePage(pages: Page[], id: string): Page[] {
  const at = pages.findIndex((p) => p.id === id);
  return at < 0 ? pages : [...pages.slice(0, at), ...pages.slice(at + 1)];
}

// A copy right after the page, sharing its artwork; only the id is new.
export function duplicatePage(pages: Page[], id: string, newId: string): Page[] {
  const at = pages.findIndex((p) => p.id === id);
  if (at < 0) return pages;
  return [...pages.slice(0, at + 1), { ...pages[at], id: newId }, ...pages.slice(at + 1)];
}

// Swaps the page with its neighbour above (-1) or below (+1); at either end nothing moves.
export function movePage(pages: Page[], id: string, delta: -1 | 1): Page[] {
  const at = pages.findIndex((p) => p.id === id);
  const to = at + delta;
  if (at < 0 || to < 0 || to >= pages.length) return pages;
  const next = [...pages];
  [next[at], next[to]] = [next[to], next[at]];
  return next;
}

// The drag-and-drop reorder: the dragged page leaves its place and goes to the target's index as
// it was before the removal, so a page dragged down lands just after the target and one dragged up
// just before it.
export function dropPage(pages: Page[], draggedId: string | null, targetId: string): Page[] {
  if (draggedId === null || draggedId === targetId) return pages;
  const from = pages.findIndex((p) => p.id === draggedId);
  const to = pages.findIndex((p) => p.id === targetId);
  if (from < 0 || to < 0) return pages;
  const next = [...pages];
  const [dragged] = next.splice(from, 1);
  next.splice(to, 0, dragged);
  return next;
}

// Runs of digits compare by their value (page2 before page10), the rest by the user's locale.
const naturalCollator = new Intl.Collator(undefined, { numeric: true });

export function naturalOrder(paths: readonly string[]): string[] {
  return [...paths].sort(naturalCollator.compare);
}
