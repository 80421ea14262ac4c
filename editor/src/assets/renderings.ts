// Template renderings for the views, drawn by the engine worker one at a time: while the user
// types, the drawings for text already replaced are skipped instead of queueing up in the worker.
import type { Book, Engine, ImageAsset, WorkerCalls } from "../../../engine/client";
import type { DisplayHandles } from "./displayHandles";
import { createRequestQueue } from "./requestQueue";

export type RenderTemplate = (kind: string, book: Book, count: number, signal?: AbortSignal) => Promise<ImageAsset>;

export function createTemplateRenderings(
  worker: WorkerCalls,
  engine: Pick<Engine, "templateCacheKey">,
  handles: DisplayHandles,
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
    const draw = () => worker.call("renderTemplate", [kind, bare, count]).then((asset) => handles.withDisplayHandle(asset));
    return renderings.ask(engine.templateCacheKey(kind, bare, count), draw, signal);
  };
}
