"""Exports beside other work, and big projects opened, in the real application: 300 JPEGs of
2550 x 3300 pixels exported for KDP (every image resampled, on several workers) against the digital
export of the same book (nothing resampled); while the KDP export runs, a template page added (until
its thumbnail is drawn) and a one-file import (until its toast); then the open of a 200,000-page
template project and of a 60 MB project, each with its longest main-thread task, and the Save of the
latter. Printed figures from one run; never pass or fail. The machine may be shared: figures move
with its load."""
import json
import sys
import time
from pathlib import Path

from app_session import AppSession, app_path
from editor_bench import jpeg_files, press, seen, wait
from editor_test import CLICK

MB = 1024 * 1024

# Adds a template page while an export runs, scrolls the grid to its end and reports, in the page,
# when the new page's thumbnail has been drawn (ms after the click).
ADD_TEMPLATE_PAGE = """const done = arguments[0];
const main = document.querySelector('main.interior');
const last = () => { main.scrollTop = main.scrollHeight; const c = main.querySelectorAll('.grid li[data-id]'); return c[c.length - 1]; };
last();
setTimeout(() => {  // the grid at its end has drawn its last rows
const before = last().dataset.id;
const t0 = performance.now();
[...document.querySelectorAll('button')].find(b => b.textContent.startsWith('Add page')).click();
setTimeout(() => {
  [...document.querySelectorAll('button')].find(b => b.textContent === 'Dot grid \\u00bc"').click();
  const poll = () => {
    const cell = last();
    const img = cell && cell.dataset.id !== before ? cell.querySelector('img') : null;
    if (img && img.complete && img.naturalWidth > 0) done(performance.now() - t0);
    else setTimeout(poll, 10);
  };
  poll();
}, 0);
}, 500);"""


def project_text(pages, **extra):
    book = {"version": 1, "title": "Big", "subtitle": "", "author": "", "trim": "8.5x11", "bleed": False,
            "paper": "white", "ink": "bw", "blankAfterEach": False, "pages": pages,
            "cover": {"spineColor": "#1f2937", "spineText": "", "spineTextColor": "#ffffff"}}
    book.update(extra)
    return json.dumps(book, indent=2, ensure_ascii=False)


def open_project(app, path: Path, label: str):
    wait(app, "return !document.querySelector('.toast')", timeout=30)  # the toast of the one before
    press(app, "button", "Open\u2026", str(path))
    wait(app, "return Object.keys(window.__watch.seen).some(k => k === 'Project opened' || k.startsWith('Could not'))")
    s = seen(app)
    end = next(k for k in s if k == "Project opened" or k.startswith("Could not"))
    print(f"  {label} ({path.stat().st_size / MB:.0f} MiB): {end!r} after {s[end] / 1000:.1f} s,"
          f" longest main-thread task {s['longest']:.0f} ms")


def main():
    # "exports" or "opens" runs that half alone.
    halves = sys.argv[1:] or ["exports", "opens"]
    app = AppSession(app_path())
    try:
        app.wait_loaded()
        app._call("POST", f"/session/{app.session}/timeouts", {"script": 900000})
        wait(app, "return !!document.querySelector('.app')")
        books = app.home / "Books"
        books.mkdir()
        if "exports" in halves:
            exports(app, books)
        if "opens" in halves:
            opens(app, books)
    finally:
        app.end()


def exports(app, books):
    art = app.home / "scans"
    art.mkdir()
    files = jpeg_files(art, 301)
    extra, files = files[-1], files[:-1]
    press(app, "button", "Import images\u2026", [str(p) for p in files])
    wait(app, "return window.__watch.seen['Added 300 pages'] !== undefined", timeout=900)

    # Each export's end: its own toast, "Saved <name> (…)", or its failure.
    def ended(name):
        return (f"return Object.keys(window.__watch.seen).some(k => k.startsWith('Saved {name} ')"
                " || k.startsWith('Export failed'))")

    def end_of(name):
        s = seen(app)
        return next((k, v) for k, v in s.items() if k.startswith(f"Saved {name} ") or k.startswith("Export failed"))

    press(app, "button", "Digital PDF (Etsy download)", str(books / "digital.pdf"))
    wait(app, ended("digital.pdf"), timeout=900)
    digital_ms = end_of("digital.pdf")[1]
    wait(app, "return !document.querySelector('.toast')", timeout=30)

    # KDP: press, then once the build is under way add a template page and import one file.
    press(app, "button", "Interior PDF for KDP", str(books / "kdp.pdf"))
    time.sleep(0.5)
    thumbnail_ms = app.run(ADD_TEMPLATE_PAGE)
    app.dialog_script.write_text(json.dumps([[str(extra)]]))
    t = app.run_sync("window.__importStart = performance.now(); return 'ok'")
    app.run_sync(CLICK, "button", "Import images\u2026")
    wait(app, "return window.__watch.seen['Added 1 page'] !== undefined")
    import_ms = app.run_sync("return window.__watch.seen['Added 1 page'] - window.__importStart")
    kdp_still_running = not app.run_sync(ended("kdp.pdf"))
    wait(app, ended("kdp.pdf"), timeout=900)
    kdp_end, kdp_ms = end_of("kdp.pdf")
    print("exports beside other work in the app: 300 JPEGs of 2550 x 3300"
          f" ({sum(p.stat().st_size for p in files) / MB:.0f} MiB)")
    print(f"  digital export {digital_ms / 1000:.1f} s (nothing resampled), KDP export {kdp_ms / 1000:.1f} s"
          f" (300 resampled): {kdp_ms / digital_ms:.2f}x (target at most 2x); {kdp_end!r}")
    print(f"  during the KDP export: a template page's thumbnail drawn {thumbnail_ms:.0f} ms after the click,"
          f" a one-file import's toast {import_ms:.0f} ms after the click (targets within 1000 ms each;"
          f" the export {'still ran' if kdp_still_running else 'had ended'} then)")



def opens(app, books):
    # On the Cover tab, so that the figures are the open's and not the drawing of the pages grid.
    app.run_sync(CLICK, "button", "Cover")
    print("opening big projects in the app (on the Cover tab):")
    big = books / "pages.pelmora"
    big.write_text(project_text([{"id": f"p{i:06}", "kind": "template", "name": "Lined (wide ruled)",
                                  "template": "lined"} for i in range(200000)]))
    open_project(app, big, "200,000 template pages (targets: within 20 s, no task over 500 ms)")
    heavy = books / "heavy.pelmora"
    heavy.write_text(project_text([{"id": f"p{i}", "kind": "template", "name": "Lined (wide ruled)",
                                    "template": "lined"} for i in range(100)], notes="x" * (60 * MB)))
    open_project(app, heavy, "100 pages and a 60 MiB member of its own (target: no task over 200 ms)")
    wait(app, "return !document.querySelector('.toast')", timeout=30)
    press(app, "button", "Save", str(heavy))  # to the opened path: no dialog
    wait(app, "return window.__watch.seen['Project saved'] !== undefined")
    s = seen(app)
    print(f"  its Save: 'Project saved' after {s['Project saved'] / 1000:.1f} s, longest main-thread task {s['longest']:.0f} ms")


if __name__ == "__main__":
    main()
