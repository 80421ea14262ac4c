"""The pages grid of a long book in the real application: 828 JPEGs of 2550 x 3300 pixels (KDP's most
pages on white paper) imported, then the whole grid scrolled in half screens 60 ms apart. Prints how
long after entering the screen each cell's thumbnail was drawn, the longest the main thread was
busy meanwhile, and the web process's memory against the artwork's bytes, with its parts as its
mappings show them at the largest sampled and after the scroll, and the other processes' memory.
Printed figures from one run; never pass or fail. Under Xvfb the GL is software, so the web view
paints on the CPU; with PELMORA_GL_COMPOSITING=1 in the environment it composites with GL as it
would with a GPU."""
import re
import threading
import time
from pathlib import Path

from app_session import AppSession, app_path
from editor_bench import MB, memory_kb, press, seen, wait, with_scans

COUNT = 828


def memory_parts(pid):
    """The web process's resident memory by part, in KiB: the largest anonymous mapping (the engine
    worker's WebAssembly memory, where the artwork is kept) with the size it reserves, the mapped
    files (the libraries), the heaps of the threads' allocators (mappings that start on a 64 MiB
    boundary), and the rest (JavaScript and the web view's own heaps, decoded pictures)."""
    maps = []
    for line in Path(f"/proc/{pid}/smaps").read_text().splitlines():
        head = re.match(r"([0-9a-f]+)-([0-9a-f]+) \S+ \S+ \S+ \S+\s*(.*)", line)
        if head:
            start, end = int(head[1], 16), int(head[2], 16)
            maps.append({"start": start, "size": (end - start) // 1024, "name": head[3], "rss": 0})
        elif line.startswith("Rss:"):
            maps[-1]["rss"] = int(line.split()[1])
    anonymous = [m for m in maps if not m["name"]]
    wasm = max(anonymous, key=lambda m: m["rss"])
    files = sum(m["rss"] for m in maps if m["name"].startswith("/") and not m["name"].startswith("/memfd:"))
    arenas = sum(m["rss"] for m in anonymous if m["start"] % (64 << 20) == 0 and m is not wasm)
    total = sum(m["rss"] for m in maps)
    return {"wasm": wasm["rss"], "reserved": wasm["size"], "files": files, "arenas": arenas,
            "rest": total - wasm["rss"] - files - arenas, "total": total}


class PeakParts(threading.Thread):
    """Every half second, the web process's resident size; the parts at the largest seen."""

    def __init__(self, app):
        super().__init__(daemon=True)
        self.app, self.parts, self.done = app, None, False

    def run(self):
        while not self.done:
            for pid in self.app.web_processes():
                try:
                    rss = int(Path(f"/proc/{pid}/smaps_rollup").read_text().split("Rss:")[1].split()[0])
                    if self.parts is None or rss > self.parts["total"]:
                        self.parts = memory_parts(pid)
                except (OSError, IndexError, ValueError):
                    pass
            time.sleep(0.5)


def process_rss(app, prefix):
    """Resident memory in KiB of the session's processes whose name begins with `prefix`."""
    found = 0
    for pid in app.descendants():
        try:
            if Path(f"/proc/{pid}/comm").read_text().startswith(prefix):
                status = Path(f"/proc/{pid}/status").read_text()
                found += int(status.split("VmRSS:")[1].split()[0])
        except (OSError, IndexError, ValueError):
            pass
    return found


def parts_text(parts):
    mib = {k: v / 1024 for k, v in parts.items()}
    return (f"{mib['total']:.0f} MiB: {mib['wasm']:.0f} MiB in the engine worker's WebAssembly memory"
            f" ({mib['reserved']:.0f} MiB reserved), {mib['files']:.0f} MiB of libraries, {mib['arenas']:.0f} MiB"
            f" in the threads' allocator heaps, {mib['rest']:.0f} MiB else")

# Every frame: when each cell first lies on the screen, and when its thumbnail first shows a
# picture that has been decoded; the longest gap of a 4 ms timer as the longest main-thread task.
FRAMES = """
const w = window.__grid = {entered: {}, drawn: {}, longest: 0, scrolling: false};
const main = document.querySelector('main.interior');
const frame = () => {
  const now = performance.now();
  const view = main.getBoundingClientRect();
  for (const li of main.querySelectorAll('.grid > li[data-id]')) {
    const id = li.dataset.id, r = li.getBoundingClientRect();
    if (!(id in w.entered) && r.bottom > view.top && r.top < view.bottom) w.entered[id] = now;
    const img = li.querySelector('.thumb img');
    if (id in w.entered && !(id in w.drawn) && img && img.complete && img.naturalWidth > 0) w.drawn[id] = now;
  }
  requestAnimationFrame(frame);
};
requestAnimationFrame(frame);
let last = performance.now();
setInterval(() => {
  const now = performance.now();
  if (w.scrolling) w.longest = Math.max(w.longest, now - last - 4);
  last = now;
}, 4);
return 'ok';"""

SCROLL = """
const done = arguments[0], w = window.__grid, main = document.querySelector('main.interior');
w.scrolling = true;
(async () => {
  for (let y = 0; y <= main.scrollHeight; y += main.clientHeight / 2) {
    main.scrollTop = y;
    await new Promise(r => setTimeout(r, 60));
  }
  await new Promise(r => setTimeout(r, 1000));  // the last screen's pictures
  w.scrolling = false;
  const lags = Object.keys(w.entered).map(id => id in w.drawn ? w.drawn[id] - w.entered[id] : Infinity);
  done({cells: lags.length, lags, longest: w.longest});
})();"""


def main():
    app = AppSession(app_path())
    try:
        files = with_scans(app, COUNT)
        total = sum(p.stat().st_size for p in files)

        peak_parts = PeakParts(app)
        peak_parts.start()
        press(app, "button", "Import images\u2026", [str(p) for p in files])
        wait(app, f"return window.__watch.seen['Added {COUNT} pages'] !== undefined", timeout=1800)
        s = seen(app)
        after_import = memory_kb(app)
        app.run_sync(FRAMES)
        r = app.run(SCROLL)
        never = sum(1 for v in r["lags"] if v is None)  # Infinity crosses as null
        finite = sorted(v for v in r["lags"] if v is not None)
        late = sum(1 for v in finite if v > 500)
        peak, held = memory_kb(app), memory_kb(app, "VmRSS")
        peak_parts.done = True
        held_parts = memory_parts(app.web_processes()[0])
        network, shell = process_rss(app, "WebKitNetworkPr"), process_rss(app, "pelmora")
        print(f"pages grid in the app: {COUNT} JPEGs 2550 x 3300 ({total / MB:.0f} MiB of artwork),"
              f" imported in {s[f'Added {COUNT} pages'] / 1000:.1f} s")
        print(f"  scrolling the whole grid in half screens 60 ms apart: {r['cells']} cells entered the screen;"
              f" thumbnail drawn after entering: median {finite[len(finite) // 2]:.0f} ms, slowest"
              f" {max(finite):.0f} ms, {late} later than 500 ms, {never} not drawn while in the page (target: all within 500 ms)")
        print(f"  longest main-thread task while scrolling {r['longest']:.0f} ms (target: none over 100 ms)")
        print(f"  web process memory: peak {peak / 1024:.0f} MiB ({after_import / 1024:.0f} MiB after the import),"
              f" {held / 1024:.0f} MiB held after the scroll; target at most artwork + 500 ="
              f" {total / MB + 500:.0f} MiB (peak {peak * 1024 / (total + 500 * MB):.2f}x of it)")
        if peak_parts.parts:
            print(f"  at the largest sampled (every 0.5 s): {parts_text(peak_parts.parts)}")
        print(f"  held after the scroll: {parts_text(held_parts)}")
        print(f"  the other processes after the scroll: WebKit's network process (which keeps the page's Blobs)"
              f" {network / 1024:.0f} MiB, the application's own {shell / 1024:.0f} MiB")
    finally:
        app.end()


if __name__ == "__main__":
    main()
