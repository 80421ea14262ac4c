// Template renderings for the views, drawn by the engine worker one at a time: while the user
// types, the drawings for text already replaced are skipped instead of queueing up in the worker.
// Each comes with its bytes and its small copy for the grid cells, made in the same call, so that
// a new template page shows without asking the worker again or waking the copier; a drawing runs
// ahead of the exports' resampling.
import type { Book, Engine, ImageAsset, WorkerCalls } from "../../../engine/client";
import type { DisplayCopies } from "./displayCopies";
import type { DisplayHandles } from "./displayHandles";
import type { Precedence } from "./precedence";
import { createRequestQueue } from "./requestQueue";

export type RenderTemplate = (kind: string, book: Book, count: number, signal?: AbortSignal) => Promise<ImageAsset>;

export function createTemplateRenderings(
  worker: WorkerCalls,
  engine: Pick<Engine, "templateCacheKey">,
  handles: DisplayHandles,
  copies: Pick<DisplayCopies, "adopt" | "longest">,
  precedence: Precedence,
): RenderTemplate {
  const renderings = createRequestQueue<ImageAsset>("rendering");
  // The template key and drawing never depend on the pages, so the worker is sent a Book without
  // them: a long book costs no more to render for than a short one.
  const pageless = new WeakMap<Book, Book>();
  const withoutPages = (book: Book) => {
    let bare = pageless.get(book);
    if (!bare) pageless.set(book, (bare = { ...book, pages: [] }));
    return bare;
  };

  return (kind, book, count, signal) => {
    const bare = withoutPages(book);
    const draw = async () => {
      const longest = copies.longest();
      const { asset, bytes, copy } = await worker.call("renderTemplateWithCopy", [kind, bare, count, longest]);
      copies.adopt(asset, copy, longest);
      return handles.withDisplayHandle(asset, new Blob([bytes as Uint8Array<ArrayBuffer>], { type: asset.mime }));
    };
    return renderings.ask(engine.templateCacheKey(kind, bare, count), () => precedence.ahead(draw), signal);
  };
}
