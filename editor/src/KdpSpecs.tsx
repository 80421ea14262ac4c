import type { Book } from "../../engine/client";
import { useEngine } from "./engine-context";

const INCH = '"';

// The sidebar's "KDP specs": the print figures of the book as it stands.
export function KdpSpecs({ book, count }: { book: Book; count: number }) {
  const engine = useEngine();
  const inches = (x: number) => engine.formatInches(x) + INCH;
  const page = engine.pdfPageSize(book);
  const rows: [string, string][] = [
    ["Pages", String(count)],
    ["PDF page", `${engine.formatInches(page.w)} \u00d7 ${inches(page.h)}`],
    ["Gutter", inches(engine.gutterFor(count))],
    ["Outside margin", inches(engine.outsideMargin(book.bleed))],
    ["Spine", inches(engine.spineWidth(count, book.paper, book.ink))],
  ];
  return (
    <section className="specs">
      <h2>KDP specs</h2>
      <dl>
        {rows.map(([term, value]) => (
          <div key={term}>
            <dt>{term}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
    </section>
  );
}
