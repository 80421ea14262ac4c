import { memo, useRef } from "react";
import type { Book, Page } from "../../../../engine/client";
import { useEngine } from "../context";
import { useLivePageArtwork } from "./livePageArtwork";
import { useNearScreen } from "./nearScreen";

// The picture in a page cell: the page's artwork at full resolution, scaled down by the view, in a
// box of the trim's proportions; a loading bar until there is artwork. The picture is placed only
// while the cell is near the screen, and the web view loads and decodes it lazily.
export const PageThumbnail = memo(function PageThumbnail({ page, book, count }: { page: Page; book: Book; count: number }) {
  const engine = useEngine();
  const artwork = useLivePageArtwork(page, book, count);
  const box = useRef<HTMLDivElement>(null);
  const near = useNearScreen(box);
  const trim = engine.trimSizeOf(book);
  return (
    <div ref={box} className="thumb" style={{ aspectRatio: `${trim.w} / ${trim.h}` }}>
      {!artwork ? (
        <span className="thumb-loading" />
      ) : (
        near && <img src={artwork.url} alt="" loading="lazy" decoding="async" draggable={false} />
      )}
    </div>
  );
});
