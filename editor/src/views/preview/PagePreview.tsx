// The Interior inspector's preview: the selected page as it prints, with its guides.
import type { Book, Page, PageSide, Rect } from "../../../../engine/client";
import { inchText } from "../../state/book";
import { useEngine } from "../context";
import { useDecodedPicture } from "../thumbnail/drawnPicture";
import { useLivePageArtwork } from "../thumbnail/livePageArtwork";

export interface PagePreviewProps {
  page: Page;
  book: Book;
  count: number;
  side: PageSide;
}

// The selected page at the size of its PDF page, its artwork placed as the "kdp" export places it,
// with the bleed, trim and safe-area guides over it. One SVG unit is one inch; the geometry's
// rectangles measure from the lower-left corner, so each is flipped onto the sheet. The artwork is
// the full picture, drawn once decoded; until then the loading bar lies over the sheet.
export function PagePreview({ page, book, count, side }: PagePreviewProps) {
  const engine = useEngine();
  const artwork = useLivePageArtwork(page, book, count);
  const shown = useDecodedPicture(artwork?.url);
  const sheet = engine.pdfPageSize(book);
  const trim = engine.trimRect(book, side);
  const safe = engine.safeArea(book, count, side);
  const trimSize = engine.trimSizeOf(book);
  const flip = (r: Rect) => ({ x: r.x, y: sheet.h - r.y - r.h, width: r.w, height: r.h });

  const isImage = page.kind === "image";
  let box: Rect | undefined;
  if (artwork && !isImage) box = { x: 0, y: 0, w: sheet.w, h: sheet.h };
  if (artwork && isImage) {
    // Contained in the whole sheet with bleed (art of the bleed size runs to its edges), in the safe
    // area without: never cropped.
    const fit = book.bleed ? { x: 0, y: 0, w: sheet.w, h: sheet.h } : safe;
    const scale = Math.min(fit.w / artwork.pxW, fit.h / artwork.pxH);
    const w = artwork.pxW * scale;
    const h = artwork.pxH * scale;
    box = { x: fit.x + (fit.w - w) / 2, y: fit.y + (fit.h - h) / 2, w, h };
  }

  let caption = `${side === "right" ? "Right-hand page" : "Left-hand page"} \u00b7 gutter ${inchText(engine.gutterFor(count), engine.formatInches)}`;
  if (artwork && isImage) {
    // Measured against the trim size, whatever box the image is drawn in; halves go up.
    const dpi = Math.round(Math.min(artwork.pxW / trimSize.w, artwork.pxH / trimSize.h));
    caption += ` \u00b7 ${dpi} DPI${dpi < engine.lowDpiThreshold ? " \u26a0" : ""}`;
    caption += ` \u00b7 ${artwork.pxW} \u00d7 ${artwork.pxH} px`;
  }

  return (
    <>
      <div className="preview">
        <svg className="preview-svg" viewBox={`0 0 ${sheet.w} ${sheet.h}`} aria-label="Page preview with print guides">
          <rect x={0} y={0} width={sheet.w} height={sheet.h} fill="#fff" />
          {shown && box && <image href={shown} {...flip(box)} preserveAspectRatio="none" />}
          {book.bleed && <rect className="g-bleed" x="0.01" y="0.01" width={sheet.w - 0.02} height={sheet.h - 0.02} />}
          <rect className="g-trim" {...flip(trim)} />
          <rect className="g-safe" {...flip(safe)} />
        </svg>
        {!shown && <span className="preview-loading" />}
      </div>
      <p className="hint">{caption}</p>
    </>
  );
}
