// The one view of the page and the owner of the editor's state: the Book, the active tab, the
// selected page, the busy text, the toast and the project path. Every change of the Book is
// applied to the Book of that moment (functional updates), so a flow that ends after a wait never
// writes back a Book it held across it.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { Book, Cover, ExportMode, Page } from "../../engine/client";
import { exportCover, exportInterior } from "./flows/exports";
import { importImages } from "./flows/importImages";
import { pickCoverImage } from "./flows/pickCoverImage";
import { openProject, saveProject } from "./flows/project";
import type { EditorSetters } from "./flows/collaborators";
import type { EditorServices } from "./services";
import { patchBook, withCover, withPages, type EditorTab } from "./state/book";
import * as pageOps from "./state/pages";
import { toastTimer } from "./state/toast";
import { ViewContext, type ViewServices } from "./views/context";
import { CoverView } from "./views/cover/CoverView";
import { InteriorView, type PageOperations } from "./views/interior/InteriorView";
import { Sidebar } from "./views/sidebar/Sidebar";
import { TopBar } from "./views/topbar/TopBar";

export function EditorWindow({ services }: { services: EditorServices }) {
  const { engine, assets, exporter, worker, dialogs, files } = services;
  const [book, setBook] = useState<Book>(() => engine.newBook());
  const [activeTab, setActiveTab] = useState<EditorTab>("interior");
  const [selectedPageId, setSelectedPageId] = useState<string | null>(null);
  const [busyText, setBusyText] = useState<string | null>(null);
  const [toastText, setToastText] = useState<string | null>(null);
  const [projectPath, setProjectPath] = useState<string | null>(null);
  // The page being dragged: read and cleared by the drop, never drawn.
  const dragSourceId = useRef<string | null>(null);

  const updateBook = useCallback((patch: Partial<Book>) => setBook((b) => patchBook(b, patch)), []);
  const updatePages = useCallback((fn: (pages: Page[]) => Page[]) => setBook((b) => withPages(b, fn)), []);
  const updateCover = useCallback((patch: Partial<Cover>) => setBook((b) => withCover(b, patch)), []);

  const timer = useMemo(() => toastTimer(() => setToastText(null)), []);
  useEffect(() => timer.show(toastText), [timer, toastText]);
  useEffect(() => () => timer.cancel(), [timer]);

  const count = engine.printPageCount(book);
  const checks = useMemo(() => engine.preflight(book), [engine, book]);
  const errorChecks = useMemo(() => checks.filter((c) => c.level === "error"), [checks]);
  const selectedIndex = selectedPageId === null ? -1 : book.pages.findIndex((p) => p.id === selectedPageId);
  const selectedPage = selectedIndex < 0 ? undefined : book.pages[selectedIndex];
  const side = selectedPage ? engine.pageSideOf(book, selectedIndex) : "right";

  // What the flows may change, always on the state of the moment they call.
  const setters: EditorSetters = useMemo(
    () => ({ updatePages, updateCover, replaceBook: setBook, setBusyText, setToastText, setProjectPath }),
    [updatePages, updateCover],
  );
  // The engine carries the image, project and PDF filter lists the flows ask for.
  const filters = engine;
  const exportDeps = { dialogs, files, exporter, filters, editor: setters };

  const ops: PageOperations = useMemo(
    () => ({
      importImages: () => importImages({ dialogs, assets, filters, newPageId: engine.newPageId, editor: setters }),
      addTemplatePage: (kind) => {
        const page = pageOps.templatePage(engine.newPageId(), kind, engine.pageTemplates);
        updatePages((pages) => pageOps.appendPages(pages, [page]));
        setSelectedPageId(page.id);
      },
      addFrontMatter: () => {
        const ids = [engine.newPageId(), engine.newPageId(), engine.newPageId()] as const;
        updatePages((pages) => pageOps.addFrontMatter(pages, ids, engine.pageTemplates));
      },
      duplicatePage: (id) => {
        const newId = engine.newPageId();
        updatePages((pages) => pageOps.duplicatePage(pages, id, newId));
      },
      deletePage: (id) => {
        updatePages((pages) => pageOps.deletePage(pages, id));
        setSelectedPageId((selected) => (selected === id ? null : selected));
      },
      movePage: (id, delta) => updatePages((pages) => pageOps.movePage(pages, id, delta)),
      selectPage: setSelectedPageId,
      dragStart: (id) => {
        dragSourceId.current = id;
      },
      dropPage: (targetId) => {
        const dragged = dragSourceId.current;
        dragSourceId.current = null;
        updatePages((pages) => pageOps.dropPage(pages, dragged, targetId));
      },
    }),
    [engine, assets, dialogs, filters, setters, updatePages],
  );
  // An export works on the Book (and its checks) of the drawing in which its button was pressed.
  const onExportInterior = (mode: ExportMode) => exportInterior(exportDeps, book, errorChecks, mode);

  const viewServices: ViewServices = useMemo(
    () => ({ engine, renderTemplate: assets.renderTemplate, displayCopy: assets.displayCopy }),
    [engine, assets],
  );
  const busy = busyText !== null;

  return (
    <ViewContext.Provider value={viewServices}>
      <div className="app">
        <TopBar
          activeTab={activeTab}
          onTab={setActiveTab}
          onOpen={() => openProject({ worker, dialogs, files, assets, filters, editor: setters })}
          onSave={() => saveProject({ worker, engine, dialogs, files, filters, editor: setters }, book, projectPath)}
        />
        <Sidebar book={book} count={count} checks={checks} updateBook={updateBook} />
        {activeTab === "interior" ? (
          <InteriorView
            book={book}
            count={count}
            selectedPageId={selectedPageId}
            selectedPage={selectedPage}
            side={side}
            busy={busy}
            ops={ops}
            onExport={onExportInterior}
          />
        ) : (
          <CoverView
            book={book}
            count={count}
            onPick={(which) => pickCoverImage({ dialogs, assets, filters, editor: setters }, which)}
            onChange={updateCover}
            onExport={() => exportCover(exportDeps, book)}
            busy={busy}
          />
        )}
        {busyText !== null && (
          <div className="busy" role="status">
            {busyText}
          </div>
        )}
        {toastText !== null && (
          <div className="toast" role="status">
            {toastText}
          </div>
        )}
      </div>
    </ViewContext.Provider>
  );
}
