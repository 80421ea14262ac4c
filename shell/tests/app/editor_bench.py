"""The editor's heavy roads in the real application, against the engine alone in node on the same
files: importing 200 JPEGs of 2550 x 3300 pixels (and the web process's peak memory once the
whole grid has been scrolled), exporting 100 of them with a blank after each (200 printed pages)
split into build and write, against cp of the written file, and opening the saved project again.
Printed figures from one run; never pass or fail."""
import io
import json
import os
import subprocess
import tempfile
import time
from pathlib import Path

from PIL import Image, ImageFilter

from app_session import AppSession, app_path
from editor_test import CLICK

ROOT = Path(__file__).resolve().parents[3]
MB = 1024 * 1024

# Records, in the page, when each busy text and toast first shows, and the longest gap of a 4 ms
# timer (the longest the main thread was busy, give or take the timer's own step).
WATCH = """
window.__watch = {seen: {}, longest: 0};
const stamp = () => {
  for (const sel of ['.busy', '.toast']) {
    const el = document.querySelector(sel);
    if (el && !(el.textContent in window.__watch.seen)) window.__watch.seen[el.textContent] = performance.now();
  }
};
new MutationObserver(stamp).observe(document.body, {subtree: true, childList: true, characterData: true});
let last = performance.now();
window.__watch.timer = setInterval(() => {
  const now = performance.now();
  window.__watch.longest = Math.max(window.__watch.longest, now - last - 4);
  last = now;
}, 4);
window.__watch.start = performance.now();
return 'ok';"""

# The engine alone in node on the same files: import each (as the page does), build the digital
# interior (2550 pixels fill its 8.5 in page at 300 DPI, so nothing is resampled, as in the app).
NODE = """
const fs = require("node:fs");
(async () => {
  const e = await require(process.argv[1])();
  const paths = JSON.parse(process.argv[2]);
  const bytes = paths.map((p) => new Uint8Array(fs.readFileSync(p)));
  let t = performance.now();
  const assets = bytes.map((b, i) => e.importImageBytes(paths[i], b));
  const importMs = performance.now() - t;
  const book = {...e.newBook(), blankAfterEach: true,
    pages: assets.slice(0, 100).map((a, i) => ({id: "p" + i, kind: "image", name: "p", path: paths[i], image: a}))};
  t = performance.now();
  const pdf = e.buildInteriorPdf(book, {mode: "digital", resample: true});
  console.log(JSON.stringify({importMs, buildMs: performance.now() - t, pdfBytes: pdf.length}));
})();
"""


def jpeg_files(folder: Path, count: int):
    """Copies of one blurred-noise 2550 x 3300 JPEG of about 1 MB (what a scanned page weighs), told
    apart by a comment segment after the start-of-image marker."""
    noise = Image.effect_noise((2550, 3300), 60).filter(ImageFilter.GaussianBlur(2)).convert("RGB")
    buffer = io.BytesIO()
    noise.save(buffer, format="JPEG", quality=85)
    base = buffer.getvalue()
    paths = []
    for i in range(count):
        note = f"page {i}".encode()
        path = folder / f"page {i + 1:03}.jpg"
        path.write_bytes(base[:2] + b"\xff\xfe" + (len(note) + 2).to_bytes(2, "big") + note + base[2:])
        paths.append(path)
    return paths


def memory_kb(app, field="VmHWM") -> int:
    """Resident memory of the web process in KiB: its peak (VmHWM) or its present size (VmRSS)."""
    found = 0
    for pid in app.web_processes():
        for line in Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith(field + ":"):
                found = max(found, int(line.split()[1]))
    return found


def wait(app, script, timeout=600):
    deadline = time.time() + timeout
    while not app.run_sync(script):
        if time.time() > deadline:
            raise RuntimeError("timed out: " + script)
        time.sleep(0.05)


def press(app, selector, text, answer):
    app.dialog_script.write_text(json.dumps([answer]))
    app.run_sync(WATCH)
    app.run_sync(CLICK, selector, text)


def seen(app):
    return app.run_sync("return Object.fromEntries(Object.entries(window.__watch.seen)"
                        ".map(([k, v]) => [k, v - window.__watch.start]).concat([['longest', window.__watch.longest]]))")


def with_scans(app, count):
    """Waits for the editor, gives the page's scripts ten minutes, and puts `count` scans in the
    home folder's "scans"; their paths."""
    app.wait_loaded()
    app._call("POST", f"/session/{app.session}/timeouts", {"script": 600000})
    wait(app, "return !!document.querySelector('.app')")
    art = app.home / "scans"
    art.mkdir()
    return jpeg_files(art, count)


def main():
    work = Path(tempfile.mkdtemp(prefix="pelmora-editor-bench-"))
    app = AppSession(app_path())
    try:
        files = with_scans(app, 200)
        total_bytes = sum(p.stat().st_size for p in files)

        node = json.loads(subprocess.run(
            ["node", "-e", NODE, str(ROOT / "build/engine/node.cjs"), json.dumps([str(p) for p in files])],
            check=True, capture_output=True, text=True).stdout)

        # Import 200 files.
        press(app, "button", "Import images\u2026", [str(p) for p in files])
        wait(app, "return window.__watch.seen['Added 200 pages'] !== undefined")
        s = seen(app)
        import_ms = s["Added 200 pages"]
        print(f"editor in the app: import of 200 JPEGs 2550 x 3300 ({total_bytes / MB:.0f} MiB)")
        print(f"  {import_ms / 200:.1f} ms a file in the app, {node['importMs'] / 200:.1f} ms in node's engine alone"
              f" ({import_ms / node['importMs']:.2f}x); longest main-thread task {s['longest']:.0f} ms")

        after_import = memory_kb(app)
        # Scroll the whole grid, letting each screenful load, then read the web process's peak.
        app.run("const done = arguments[0]; const main = document.querySelector('main.interior');"
                "(async () => { for (let y = 0; y <= main.scrollHeight; y += main.clientHeight / 2) {"
                "  main.scrollTop = y; await new Promise(r => setTimeout(r, 60)); } done('ok'); })();")
        scrolled, held = memory_kb(app), memory_kb(app, "VmRSS")
        time.sleep(20)  # the web view lets go of pictures decoded for cells that scrolled away
        print(f"  web process peak memory: {after_import / 1024:.0f} MiB after the import,"
              f" {scrolled / 1024:.0f} MiB after scrolling the whole grid in half screens 60 ms apart"
              f" ({held / 1024:.0f} MiB held then, {memory_kb(app, 'VmRSS') / 1024:.0f} MiB 20 s later;"
              f" the artwork is {total_bytes / MB:.0f} MiB)")

        # Export 100 of them with a blank after each: 200 printed pages.
        # The grid is scrolled to its end, so its last cell in the page is the book's last page.
        for _ in range(100):
            app.run_sync("const cells = document.querySelectorAll('.grid li[data-id]');"
                         "cells[cells.length - 1].querySelector('[title=Remove]').click(); return 'ok'")
        wait(app, "return document.querySelector('.count').textContent === '100 pages'")
        app.run_sync(CLICK, "label.check", "Blank page after each drawing")
        wait(app, "return document.querySelector('.specs dd').textContent === '200'")
        target = app.home / "Books" / "scans.pdf"
        target.parent.mkdir()
        before = memory_kb(app)
        press(app, "button", "Digital PDF (Etsy download)", str(target))
        wait(app, "return Object.keys(window.__watch.seen).some(k => k.startsWith('Saved '))")
        s = seen(app)
        built = s["Building PDF\u2026 200/200"]
        toast = next(v for k, v in s.items() if k.startswith("Saved "))
        size = target.stat().st_size
        copy = work / "copy.pdf"
        t = time.perf_counter()
        subprocess.run(["cp", str(target), str(copy)], check=True)
        os.sync()
        cp_ms = (time.perf_counter() - t) * 1000
        print(f"editor in the app: export of 100 JPEG pages with blanks (200 printed pages, {size / MB:.0f} MiB)")
        print(f"  press to toast {toast:.0f} ms: build {built:.0f} ms (node's engine alone {node['buildMs']:.0f} ms,"
              f" {built / node['buildMs']:.2f}x), write {toast - built:.0f} ms (cp + sync {cp_ms:.0f} ms,"
              f" {(toast - built) / cp_ms:.1f}x)")
        print(f"  longest main-thread task {s['longest']:.0f} ms (target: none over 50 ms)")
        art100 = sum(p.stat().st_size for p in files[:100])
        print(f"  web process peak memory {memory_kb(app) / 1024:.0f} MiB (before the export {before / 1024:.0f} MiB;"
              f" target at most PDF + artwork + 300 = {(size + total_bytes) / MB + 300:.0f} MiB)")

        # Save the project, then open it again.
        project = app.home / "Books" / "scans.pelmora"
        press(app, "button", "Save", str(project))
        wait(app, "return window.__watch.seen['Project saved'] !== undefined")
        press(app, "button", "Open\u2026", str(project))
        wait(app, "return window.__watch.seen['Project opened'] !== undefined")
        opened = seen(app)["Project opened"]
        node_100 = node["importMs"] / 2
        print(f"editor in the app: opening that project (100 images) {opened:.0f} ms,"
              f" importing the same files in node {node_100:.0f} ms ({opened / node_100:.2f}x)")
    finally:
        app.end()
        subprocess.run(["rm", "-rf", str(work)])


if __name__ == "__main__":
    main()
