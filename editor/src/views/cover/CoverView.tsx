// The Cover tab: the full cover to scale (back, spine, front) with its guides and the barcode
// zone, and the spine settings. One SVG unit is one inch. It keeps no state and changes nothing
// itself: its buttons and fields call the window's operations.
import type { Book, Cover } from "../../../../engine/client";
import { inchText, sizeText } from "../../state/book";
import { useEngine } from "../context";

export interface CoverViewProps {
  book: Book;
  count: number;
  onPick(side: "front" | "back"): void;
  onChange(patch: Partial<Cover>): void;
  onExport(): void;
  busy: boolean;
}

export function CoverView({ book, count, onPick, onChange, onExport, busy }: CoverViewProps) {
  const engine = useEngine();
  const inches = engine.formatInches;
  const { w, h, spine, spineX } = engine.coverLayout(book, count);
  const trim = engine.trimSizeOf(book);
  const zone = engine.barcodeZone(book);
  const cover = book.cover;
  const panelW = trim.w + engine.bleedSize;
  const spineTextAllowed = count >= engine.minSpineTextPages;
  const zoneY = h - zone.y - zone.h;

  return (
    <>
      <main className="cover">
        <div className="toolbar">
          <button type="button" className="primary" onClick={() => onPick("front")}>
            Front image{"\u2026"}
          </button>
          <button type="button" onClick={() => onPick("back")}>
            Back image{"\u2026"}
          </button>
          <span className="spacer" />
          <span className="count">{`Full cover ${sizeText(w, h, inches)} \u00b7 spine ${inchText(spine, inches)}`}</span>
        </div>
        <div className="cover-stage">
          <svg className="cover-svg" viewBox={`0 0 ${w} ${h}`} aria-label="Cover preview">
            <rect x={0} y={0} width={w} height={h} fill="#fff" />
            {cover.back && (
              <image href={cover.back.url} x={0} y={0} width={panelW} height={h} preserveAspectRatio="xMidYMid slice" />
            )}
            <rect x={spineX} y={0} width={spine} height={h} fill={cover.spineColor} />
            {cover.front && (
              <image
                href={cover.front.url}
                x={spineX + spine}
                y={0}
                width={panelW}
                height={h}
                preserveAspectRatio="xMidYMid slice"
              />
            )}
            {cover.spineText !== "" && spineTextAllowed && (
              <text
                x={spineX + spine / 2}
                y={h / 2}
                fill={cover.spineTextColor}
                fontSize={Math.min(spine * 0.6, 0.3)}
                fontFamily="Helvetica, Arial, sans-serif"
                fontWeight="700"
                textAnchor="middle"
                dominantBaseline="middle"
                transform={`rotate(90 ${spineX + spine / 2} ${h / 2})`}
              >
                {cover.spineText}
              </text>
            )}
            <rect className="g-bleed" x="0.01" y="0.01" width={w - 0.02} height={h - 0.02} />
            <rect className="g-trim" x={engine.bleedSize} y={engine.bleedSize} width={trim.w} height={trim.h} />
            <rect className="g-trim" x={spineX + spine} y={engine.bleedSize} width={trim.w} height={trim.h} />
            <rect className="g-barcode" x={zone.x} y={zoneY} width={zone.w} height={zone.h} />
            <text
              className="g-barcode-label"
              x={zone.x + zone.w / 2}
              y={zoneY + zone.h / 2}
              textAnchor="middle"
              dominantBaseline="middle"
              fontSize="0.16"
            >
              barcode (KDP adds it)
            </text>
          </svg>
        </div>
        <p className="hint">
          {`Supply front and back artwork at ${sizeText(panelW, trim.h + 2 * engine.bleedSize, inches)}` +
            " (trim + bleed). Leave the barcode zone free of important art \u2014 KDP prints its own barcode there" +
            " with a white background, so don't draw a white box."}
        </p>
      </main>
      <aside className="inspector">
        <h2>Spine</h2>
        <label>
          Color
          <input
            type="color"
            value={cover.spineColor}
            onChange={(e) => onChange({ spineColor: e.target.value.toLowerCase() })}
          />
        </label>
        <label>
          Text
          <input
            type="text"
            value={cover.spineText}
            placeholder={book.title === "" ? "Title" : book.title}
            disabled={!spineTextAllowed}
            onChange={(e) => onChange({ spineText: e.target.value })}
          />
        </label>
        {!spineTextAllowed && (
          <p className="hint">{`Spine text needs at least ${engine.minSpineTextPages} pages (you have ${count}).`}</p>
        )}
        <label>
          Text color
          <input
            type="color"
            value={cover.spineTextColor}
            disabled={!spineTextAllowed}
            onChange={(e) => onChange({ spineTextColor: e.target.value.toLowerCase() })}
          />
        </label>
        <h2>Export</h2>
        <button type="button" className="primary block" disabled={busy || !cover.front} onClick={onExport}>
          Cover PDF for KDP
        </button>
        <p className="hint">
          {`${sizeText(w, h, inches)} single page, spine ${inchText(spine, inches)}` +
            ` for ${count} pages on ${book.paper} paper.`}
        </p>
      </aside>
    </>
  );
}
