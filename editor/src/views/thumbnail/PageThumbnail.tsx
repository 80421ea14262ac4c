import { memo } from "react";
import type { Book, Page } from "../../../../engine/client";
import { useEngine } from "../context";
import { useLivePageArtwork } from "./livePageArtwork";

// The picture in a page cell: the page's artwork at full resolution, scaled down by the view, in a
// box of the trim's proportions; a loading bar until there is artwork. The web view loads and
// decodes each picture only when its cell comes near the screen.
export const PageThumbnail = memo(function PageThumbnail({ page, book, count }: { page: Page; book: Book; count: number }) {
  const engine = useEngine();
  const artwork = useLivePageArtwork(page, book, count);
  const trim = engine.trimSizeOf(book);
  return (
    <div className="thumb" style={{ aspectRatio: `${trim.w} / ${trim.h}` }}>
      {artwork ? (
        <img src={artwork.url} alt="" loading="lazy" decoding="async" draggable={false} />
      ) : (
        <span className="thumb-loading" />
      )}
    </div>
  );
});
