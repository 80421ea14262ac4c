// The picture in a page cell: the small display copy of the page's artwork at the window's pixel
// ratio, in a box of the trim's proportions; a loading bar until the first picture has been
// decoded. The grid keeps cells only near the screen, so only their copies are made, fetched and
// decoded.
import { memo, useEffect, useState } from "react";
import type { Book, ImageAsset, Page } from "../../../../engine/client";
import { useViewServices } from "../context";
import { useCopyLongest } from "./copySize";
import { useDecodedPicture } from "./drawnPicture";
import { useLivePageArtwork } from "./livePageArtwork";

// `aspect` is the trim's width to its height as a CSS ratio; the grid works it out once for all cells.
export const PageThumbnail = memo(function PageThumbnail(props: { page: Page; book: Book; count: number; aspect: string }) {
  const { page, book, count, aspect } = props;
  const artwork = useLivePageArtwork(page, book, count);
  const shown = useDecodedPicture(useDisplayCopy(artwork));
  return (
    <div className="thumb" style={{ aspectRatio: aspect }}>
      {shown ? <img ref={letGoOnRemoval} src={shown} alt="" draggable={false} /> : <span className="thumb-loading" />}
    </div>
  );
});

// A picture element holds its decoded picture for as long as the element lives, and one taken out
// of the document lives on until the garbage collector comes by: a cell scrolled away lets go of
// its picture at once.
const letGoOnRemoval = (img: HTMLImageElement | null) => () => img?.removeAttribute("src");

// The handle of the artwork's small copy, held until the cell leaves the page, shows other artwork
// or needs another size (the request's signal); the one before stays on show until the next is
// made.
function useDisplayCopy(artwork: ImageAsset | undefined): string | undefined {
  const { displayCopy } = useViewServices();
  const longest = useCopyLongest();
  const [copy, setCopy] = useState<string | undefined>(undefined);
  useEffect(() => {
    if (!artwork) return;
    const request = new AbortController();
    displayCopy(artwork, longest, request.signal).then(
      (url) => request.signal.aborted || setCopy(url),
      () => {}, // a copy that cannot be made leaves what was on show
    );
    return () => request.abort();
  }, [artwork?.id, longest]);
  return copy;
}
