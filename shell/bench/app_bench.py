"""Start-up to page loaded, and a 10 MB raw body through the bridge against an in-process copy."""
import statistics

from app_session import AppSession, app_path

LAUNCHES = 3
SIZE = 10 * 1000 * 1000

ROUND_TRIP = """
const [path, encodedPath, size, rounds, done] = arguments;
const data = new Uint8Array(size);
for (let i = 0; i < size; i++) data[i] = (i * 31) & 255;
const copies = [], trips = [];
(async () => {
  for (let r = 0; r < rounds; r++) {
    let t = performance.now();
    const copy = new Uint8Array(data);
    copies.push(performance.now() - t + (copy[size - 1] === data[size - 1] ? 0 : NaN));
    t = performance.now();
    await window.__pelmoraInvoke('file:write_file', data, {path: encodedPath, options: 'undefined'});
    const back = await window.__pelmoraInvoke('file:read_file', {path});
    trips.push(performance.now() - t + (back.length === size && back[size - 1] === data[size - 1] ? 0 : NaN));
  }
  done({copies, trips});
})().catch(e => done({error: String(e)}));
"""


def main():
    startups = []
    for _ in range(LAUNCHES):
        app = AppSession(app_path())
        try:
            app.wait_loaded()
            loaded_ms = app.run_sync("return performance.timeOrigin + performance.timing.loadEventEnd"
                                     " - performance.timing.navigationStart")
            startups.append(loaded_ms - app.launched_ns() / 1e6)
            if len(startups) == LAUNCHES:
                from urllib.parse import quote
                path = str(app.home / "bench.bin")
                result = app.run(ROUND_TRIP, path, quote(path, safe="-_.!~*'()"), SIZE, 5)
                if "error" in result:
                    raise SystemExit(result["error"])
            app.close_window()
        finally:
            app.end()
    print(f"shell: start-up to page loaded under Xvfb: median {statistics.median(startups):.0f} ms "
          f"(runs: {', '.join(f'{s:.0f}' for s in startups)} ms)")
    trip = statistics.median(result["trips"])
    copy = statistics.median(result["copies"])
    print(f"shell: 10 MB raw body to native and back (write_file + read_file): median {trip:.1f} ms; "
          f"in-process copy in the page: {copy:.2f} ms; ratio {trip / copy:.0f}x; "
          f"{2 * SIZE / 1e6 / (trip / 1000):.0f} MB/s through the bridge")


if __name__ == "__main__":
    main()
