"""50 MB written and read through the bridge by the real executable, against cp writing the same
file. Printed figures from one run; never pass or fail."""
import os
import statistics
import subprocess
import time

from app_session import AppSession, app_path

SIZE = 50 * 1000 * 1000
ROUNDS = 3

# The page reads the file once, then times its own writes and reads of those bytes.
THROUGH_THE_BRIDGE = """
const [source, target, rounds, done] = arguments;
(async () => {
  const data = await window.__pelmoraInvoke('file:read_file', {path: source});
  const headers = {path: encodeURIComponent(target), options: 'undefined'};
  const writes = [], reads = [];
  for (let r = 0; r < rounds; r++) {
    let t = performance.now();
    await window.__pelmoraInvoke('file:write_file', data, headers);
    writes.push(performance.now() - t);
    t = performance.now();
    const back = await window.__pelmoraInvoke('file:read_file', {path: target});
    reads.push(performance.now() - t);
    if (back.length !== data.length) throw new Error('short read: ' + back.length);
  }
  done({writes, reads});
})().catch(e => done({error: String(e)}));
"""


def main():
    app = AppSession(app_path())
    try:
        app.wait_loaded()
        app._call("POST", f"/session/{app.session}/timeouts", {"script": 600000})
        source = app.home / "bench-source.pdf"
        source.write_bytes(os.urandom(SIZE))
        target = app.home / "bench-target.pdf"
        result = app.run(THROUGH_THE_BRIDGE, str(source), str(target), ROUNDS)
        if "error" in result:
            raise SystemExit(result["error"])
        copies = []
        for _ in range(ROUNDS):
            t = time.perf_counter()
            subprocess.run(["cp", str(source), str(app.home / "bench-cp.pdf")], check=True)
            copies.append((time.perf_counter() - t) * 1000)
        app.close_window()
    finally:
        app.end()
    write = statistics.median(result["writes"])
    read = statistics.median(result["reads"])
    cp = statistics.median(copies)
    print(f"files: 50 MB through the bridge: write {write:.0f} ms, read {read:.0f} ms (medians of {ROUNDS}); "
          f"cp of the same file: {cp:.0f} ms; write/cp {write / cp:.1f}x, (write+read)/cp {(write + read) / cp:.1f}x")


if __name__ == "__main__":
    main()
