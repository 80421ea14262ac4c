// The artwork a view shows for a page: the page's image, or its template's rendering for the book
// once that has arrived. It follows only what changes a drawing (the page's identity and image,
// and for a template page the core's template cache key), so paper, ink, the cover or a count
// within the same gutter band cost nothing. Until a new rendering arrives the previous one stays
// on show, and a rendering that arrives after a newer request was made (or after the view went
// away) is dropped.
import { useEffect, useState } from "react";
import type { Book, ImageAsset, Page } from "../../../../engine/client";
import { useViewServices } from "../context";

export function useLivePageArtwork(page: Page, book: Book, count: number): ImageAsset | undefined {
  const { engine, renderTemplate } = useViewServices();
  const [artwork, setArtwork] = useState<ImageAsset | undefined>(page.image);
  const key = page.kind !== "image" && page.template ? engine.templateCacheKey(page.template, book, count) : "";

  useEffect(() => {
    if (page.kind === "image") {
      setArtwork(page.image);
      return;
    }
    if (!page.template) return;
    const request = new AbortController();
    renderTemplate(page.template, book, count, request.signal).then(
      (rendering) => request.signal.aborted || setArtwork(rendering),
      () => {}, // a failed rendering leaves what was on show
    );
    return () => request.abort();
    // Book and count are read as they are when the key changes.
  }, [page.id, page.image, key]);

  return artwork;
}
