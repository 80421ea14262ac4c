import { memo, useRef } from "react";
import type { Book, Page } from "../../../../engine/client";
import { useLivePageArtwork } from "./livePageArtwork";
import { useNearScreen } from "./nearScreen";

// The picture in a page cell: the page's artwork at full resolution, scaled down by the view, in a
// box of the trim's proportions; a loading bar until there is artwork. The picture is placed only
// while the cell is near the screen, and the web view loads and decodes it lazily.
// `aspect` is the trim's width to its height as a CSS ratio; the grid works it out once for all cells.
export const PageThumbnail = memo(function PageThumbnail(props: { page: Page; book: Book; count: number; aspect: string }) {
  const { page, book, count, aspect } = props;
  const artwork = useLivePageArtwork(page, book, count);
  const box = useRef<HTMLDivElement>(null);
  const near = useNearScreen(box);
  return (
    <div ref={box} className="thumb" style={{ aspectRatio: aspect }}>
      {!artwork ? (
        <span className="thumb-loading" />
      ) : (
        near && <img src={artwork.url} alt="" loading="lazy" decoding="async" draggable={false} />
      )}
    </div>
  );
});
