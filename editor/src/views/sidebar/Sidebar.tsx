// The sidebar: the book's settings, its print figures (KDP specs) and its checks.
import type { Book, Check, ListOption } from "../../../../engine/client";
import { inchText, sizeText } from "../../state/book";
import { useEngine } from "../context";

export interface SidebarProps {
  book: Book;
  count: number;
  checks: Check[];
  updateBook(patch: Partial<Book>): void;
}

const textFields: [keyof Book & ("title" | "subtitle" | "author"), string, string][] = [
  ["title", "Title", "Meadow Moth Club"],
  ["subtitle", "Subtitle", "A coloring book for ages 4\u20138"],
  ["author", "Author", "ostrane"],
];

export function Sidebar({ book, count, checks, updateBook }: SidebarProps) {
  const engine = useEngine();
  const inches = engine.formatInches;
  const page = engine.pdfPageSize(book);
  const specs: [string, string][] = [
    ["Pages", String(count)],
    ["PDF page", sizeText(page.w, page.h, inches)],
    ["Gutter", inchText(engine.gutterFor(count), inches)],
    ["Outside margin", inchText(engine.outsideMargin(book.bleed), inches)],
    ["Spine", inchText(engine.spineWidth(count, book.paper, book.ink), inches)],
  ];
  return (
    <aside className="sidebar">
      <section>
        <h2>Book</h2>
        {textFields.map(([field, caption, placeholder]) => (
          <label key={field}>
            {caption}
            <input
              type="text"
              value={book[field]}
              placeholder={placeholder}
              onChange={(e) => updateBook({ [field]: e.target.value })}
            />
          </label>
        ))}
      </section>
      <section>
        <h2>Print</h2>
        <label>
          Trim size
          <select value={book.trim} onChange={(e) => updateBook({ trim: e.target.value })}>
            {engine.trimSizes.map((t) => (
              <option key={t.id} value={t.id}>
                {t.label}
              </option>
            ))}
          </select>
        </label>
        <Choice
          caption="Paper"
          value={book.paper}
          options={engine.paperOptions}
          onChange={(paper) => updateBook({ paper })}
        />
        <Choice caption="Ink" value={book.ink} options={engine.inkOptions} onChange={(ink) => updateBook({ ink })} />
        <label className="check">
          <input type="checkbox" checked={book.bleed} onChange={(e) => updateBook({ bleed: e.target.checked })} />
          Bleed (art runs to the edge)
        </label>
        <label className="check">
          <input
            type="checkbox"
            checked={book.blankAfterEach}
            onChange={(e) => updateBook({ blankAfterEach: e.target.checked })}
          />
          Blank page after each drawing
        </label>
      </section>
      <section className="specs">
        <h2>KDP specs</h2>
        <dl>
          {specs.map(([term, value]) => (
            <div key={term}>
              <dt>{term}</dt>
              <dd>{value}</dd>
            </div>
          ))}
        </dl>
      </section>
      {checks.length > 0 && (
        <section className="warnings">
          <h2>Checks</h2>
          <ul>
            {checks.map((check, i) => (
              <li key={i} className={check.level}>
                {check.text}
              </li>
            ))}
          </ul>
        </section>
      )}
    </aside>
  );
}

// A list whose stored value may be none of its options (a hand-edited project): the list then
// shows its first option while the Book keeps the value until the user picks one.
function Choice(props: { caption: string; value: string; options: ListOption[]; onChange(value: string): void }) {
  return (
    <label>
      {props.caption}
      <select value={props.value} onChange={(e) => props.onChange(e.target.value)}>
        {props.options.map(({ id, label }) => (
          <option key={id} value={id}>
            {label}
          </option>
        ))}
      </select>
    </label>
  );
}
