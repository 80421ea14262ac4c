import { useState } from "react";
import type { Book } from "../../engine/client";
import { useEngine } from "./engine-context";
import { KdpSpecs } from "./KdpSpecs";

// The one view of the page and the owner of the editor's state.
export function EditorWindow() {
  const engine = useEngine();
  const [book] = useState<Book>(() => engine.newBook());
  const count = engine.printPageCount(book);

  return (
    <div className="app">
      <header className="topbar">
        <div className="brand">
          <span className="brand-mark" aria-hidden="true" />
          Pelmora
        </div>
      </header>
      <aside className="sidebar">
        <KdpSpecs book={book} count={count} />
      </aside>
    </div>
  );
}
