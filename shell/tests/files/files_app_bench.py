"""110 MB written and read through the bridge by the real executable, against cp followed by sync
writing the same file, and the longest stretch the GTK main thread spent away from its loop while
the writes and the reads ran, once the page's start has settled; then 200 JPEGs of 2550 x 3300
pixels read from the page one after another, as an import reads them, against cat of the same
files, the two taking turns, with the web process's page faults and processor time a read. The reads
run two ways, taking turns: each file's bytes let go of as soon as they are read, as an import's
engine worker does once it has taken them in, and left to the garbage collector. A read lands on
memory that earlier reads gave back only once they have been freed: left to the collector, the
figure follows when it runs. Printed figures from one run; never pass or fail."""
import os
import statistics
import subprocess
import time
from pathlib import Path

from app_session import AppSession, app_path
from editor_bench import jpeg_files

SIZE = 110 * 1000 * 1000
ROUNDS = 5
JPEGS = 200

# The page reads the file once and keeps it; the writes and the reads are then timed apart.
READ_SOURCE = """
const [source, done] = arguments;
window.__pelmoraInvoke('file:read_file', {path: source})
  .then(bytes => { window.__benchBytes = bytes; done({ok: bytes.length}); }, e => done({error: String(e)}));
"""
TIMED = """
const [target, rounds, writing, done] = arguments;
(async () => {
  const data = window.__benchBytes;
  const headers = {path: encodeURIComponent(target), options: 'undefined'};
  const times = [];
  for (let r = 0; r < rounds; r++) {
    const t = performance.now();
    if (writing) {
      await window.__pelmoraInvoke('file:write_file', data, headers);
    } else {
      const back = await window.__pelmoraInvoke('file:read_file', {path: target});
      if (back.length !== data.length) throw new Error('short read: ' + back.length);
    }
    times.push(performance.now() - t);
  }
  done({times});
})().catch(e => done({error: String(e)}));
"""


# Reads every file once, one after another, and answers the time they took; with `letGo`, each
# file's bytes are given up at once (transferToFixedLength(0) frees their memory now).
READ_ALL = """
const [paths, letGo, done] = arguments;
(async () => {
  const t = performance.now();
  let bytes = 0;
  for (const path of paths) {
    const read = await window.__pelmoraInvoke('file:read_file', {path});
    bytes += read.length;
    if (letGo) read.buffer.transferToFixedLength(0);
  }
  done({ms: performance.now() - t, bytes});
})().catch(e => done({error: String(e)}));
"""


def web_process_work(app):
    """The web process's minor page faults (first touches of fresh memory, most of a read's cost
    beyond the copy) and its processor time in ms, so far: figures that a busy machine changes less
    than it changes the time a read takes."""
    faults = cpu = 0
    for pid in app.web_processes():
        fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
        faults += int(fields[7])
        cpu += (int(fields[11]) + int(fields[12])) * 1000 // os.sysconf("SC_CLK_TCK")
    return faults, cpu


def longest_busy_ms(log, start, end):
    """The most processor time (ms) the main thread spent away from its loop in one stretch that
    ended within [start, end] (monotonic seconds)."""
    longest = 0
    if log.exists():
        for line in log.read_text().splitlines():
            ended, _, busy = (int(v) for v in line.split())
            if start * 1e6 <= ended <= end * 1e6:
                longest = max(longest, busy / 1000)
    return longest


def wait_until_quiet(log, quiet=2.0, longest=20):
    """Waits until the main thread has had no stretch away from its loop for `quiet` seconds (at
    most `longest`): the editor's own start draws a frame of about 10 ms a second or so after the
    page has loaded, which is no request's and would otherwise land among the timed writes."""
    deadline = time.monotonic() + longest
    while time.monotonic() < deadline:
        lines = log.read_text().splitlines() if log.exists() else []
        last = int(lines[-1].split()[0]) / 1e6 if lines else 0
        if time.monotonic() - last >= quiet:
            return
        time.sleep(0.1)


def timed(app, target, writing):
    start = time.monotonic()
    result = app.run(TIMED, str(target), ROUNDS, writing)
    end = time.monotonic()
    if "error" in result:
        raise SystemExit(result["error"])
    return statistics.median(result["times"]), (start, end)


def main():
    app = AppSession(app_path(), watch_main_loop=True)
    log = app.main_loop_log
    try:
        app.wait_loaded()
        app._call("POST", f"/session/{app.session}/timeouts", {"script": 600000})
        source = app.home / "bench-source.pdf"
        source.write_bytes(os.urandom(SIZE))
        target = app.home / "bench-target.pdf"
        loaded = app.run(READ_SOURCE, str(source))
        if "error" in loaded:
            raise SystemExit(loaded["error"])
        wait_until_quiet(log)
        write, writing = timed(app, target, True)
        read, reading = timed(app, target, False)
        copies = []
        for _ in range(ROUNDS):
            copy = app.home / "bench-cp.pdf"
            t = time.perf_counter()
            subprocess.run(["cp", str(source), str(copy)], check=True)
            subprocess.run(["sync", str(copy)], check=True)
            copies.append((time.perf_counter() - t) * 1000)
        write_stall = longest_busy_ms(log, *writing)
        read_stall = longest_busy_ms(log, *reading)

        art = app.home / "scans"
        art.mkdir()
        paths = [str(p) for p in jpeg_files(art, JPEGS)]
        ways = {True: "let go of at once, as an import does", False: "left to the garbage collector"}
        pages = {way: [] for way in ways}
        faults = {way: [] for way in ways}
        cpus = {way: [] for way in ways}
        cats = []
        for _ in range(3):
            for let_go in ways:
                faults_before, cpu_before = web_process_work(app)
                read_all = app.run(READ_ALL, paths, let_go)
                if "error" in read_all:
                    raise SystemExit(read_all["error"])
                faults_after, cpu_after = web_process_work(app)
                pages[let_go].append(read_all["ms"])
                faults[let_go].append(faults_after - faults_before)
                cpus[let_go].append(cpu_after - cpu_before)
                t = time.perf_counter()
                subprocess.run(["cat", *paths], check=True, stdout=subprocess.DEVNULL)
                cats.append((time.perf_counter() - t) * 1000)
        app.close_window()
    finally:
        app.end()
    cp = statistics.median(copies)
    cat = statistics.median(cats)
    print(f"files: {JPEGS} JPEGs of 2550 x 3300 ({read_all['bytes'] / 1e6:.0f} MB) read from the page one after "
          f"another, against cat of the same files: {cat:.0f} ms (median of 6, taking turns with the reads; each time "
          f"{', '.join(f'{c:.0f}' for c in cats)} ms); load average {os.getloadavg()[0]:.1f}")
    for let_go, way in ways.items():
        page = statistics.median(pages[let_go])
        print(f"  each file's bytes {way}: {page:.0f} ms, {page / cat:.1f}x cat (median of 3; each time "
              f"{', '.join(f'{p:.0f}' for p in pages[let_go])} ms); the web process meanwhile: "
              f"{statistics.median(faults[let_go]) / JPEGS:.0f} minor page faults and "
              f"{statistics.median(cpus[let_go]) / JPEGS:.1f} ms of processor time a read (a 4 KiB page a fault; "
              f"a file is {read_all['bytes'] / JPEGS / 4096:.0f} pages)")
    print(f"files: {SIZE // 1000000} MB through the bridge: write {write:.0f} ms, read {read:.0f} ms (medians of {ROUNDS}); "
          f"cp + sync of the same file: {cp:.0f} ms; write/(cp + sync) {write / cp:.1f}x, "
          f"read/(cp + sync) {read / cp:.1f}x; the main thread busiest in one stretch "
          f"while writing: {write_stall:.0f} ms, while reading: {read_stall:.0f} ms")


if __name__ == "__main__":
    main()
