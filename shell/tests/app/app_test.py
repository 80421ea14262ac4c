"""The real executable (automation test build) under Xvfb: window, page, bridge, exit."""
import os
import signal
import time
import unittest
from urllib.parse import quote
from pathlib import Path

from app_session import AppSession, app_path, main

# Runs in the page: the bridge's own transport, as callNative uses it.
INVOKE = "const [command, body, headers, done] = arguments;" \
         "const b = Array.isArray(body) ? new Uint8Array(body) : body;" \
         "window.__pelmoraInvoke(command, b, headers).then(" \
         "  v => done({ok: v instanceof Uint8Array ? {bytes: Array.from(v)} : v})," \
         "  e => done({error: String(e)}));"


class RunningApp(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Arguments must change nothing: the application reads none.
        cls.app = AppSession(app_path(), args=["--unknown-flag", "picture.png"])
        cls.app.wait_loaded()

    @classmethod
    def tearDownClass(cls):
        cls.app.end()

    def invoke(self, command, body=None, headers=None):
        return self.app.run(INVOKE, command, {} if body is None else body, headers or {})

    def test_1_window_shows_the_page_from_the_app_scheme(self):
        self.assertEqual(self.app.get("title"), "Pelmora")
        self.assertEqual(self.app.get("url"), "pelmora://localhost/index.html")
        loaded = self.app.run_sync(
            "return performance.getEntriesByType('resource').map(e => e.name)"
            ".concat([...document.querySelectorAll('script[src], link[rel=stylesheet]')].map(e => e.src || e.href))")
        self.assertTrue(any(u.endswith(".js") for u in loaded), loaded)
        self.assertTrue(any(u.endswith(".css") for u in loaded), loaded)
        for url in loaded:
            self.assertTrue(url.startswith("pelmora://localhost/assets/"), url)

    def test_2_unknown_paths_answer_the_index_and_the_script_keeps_its_type(self):
        script = self.app.run_sync("return document.querySelector('script[type=module]').getAttribute('src')")
        answers = self.app.run(
            "const [script, done] = arguments;"
            "Promise.all(['/settings', '/assets/missing.png', script + '?v=1#x'].map(p => fetch(p).then(r =>"
            "  r.text().then(t => [r.status, r.headers.get('Content-Type'), t.startsWith('<!')]))))"
            ".then(done, e => done(String(e)));", script)
        self.assertEqual(answers, [[200, "text/html", True], [200, "text/html", True], [200, "text/javascript", False]])

    def test_3_raw_bytes_round_trip_through_the_file_service(self):
        data = [i % 256 for i in range(70000)]
        path = str(self.app.home / "round trip.bin")
        wrote = self.invoke("file:write_file", data, {"path": quote(path, safe="-_.!~*'()"), "options": "undefined"})
        self.assertEqual(wrote, {"ok": None})
        self.assertEqual(list(Path(path).read_bytes()), data)
        read = self.invoke("file:read_file", {"path": path})
        self.assertEqual(read, {"ok": {"bytes": data}})

    def test_4_pending_calls_get_their_own_answers(self):
        for i in range(4):
            (self.app.home / f"f{i}.bin").write_bytes(bytes([i]) * (i * 5000 + 1))
        answers = self.app.run(
            "const [home, done] = arguments;"
            "Promise.all([3, 0, 2, 1].map(i => window.__pelmoraInvoke('file:read_file', {path: home + '/f' + i + '.bin'})"
            "  .then(b => [i, b.length, b[0]]))).then(done, e => done(String(e)));", str(self.app.home))
        self.assertEqual(answers, [[3, 15001, 3], [0, 1, 0], [2, 10001, 2], [1, 5001, 1]])

    def test_5_refusals_reach_the_page_as_their_texts(self):
        confirm = self.app.run("const done = arguments[0]; window.confirm('Sure?').then("
                               "v => done('answered ' + v), e => done(String(e)));")
        self.assertEqual(confirm, "Command dialog:confirm not allowed by ACL")
        self.assertEqual(self.invoke("window:title"), {"error": "plugin window not found"})
        self.assertEqual(self.invoke("opener:open_url", {"url": "file:///etc/passwd"}),
                         {"error": "Not allowed to open url file:///etc/passwd"})
        outside = self.invoke("file:read_file", {"path": "/etc/hostname"})
        self.assertEqual(outside, {"error": "forbidden path: /etc/hostname"})

    def test_6_alert_returns_at_once_and_shows_the_message(self):
        self.assertIsNone(self.app.run_sync("return window.alert('Hello there')"))
        log = Path(str(self.app.dialog_script) + ".log")
        deadline = time.time() + 10
        while "Hello there" not in (log.read_text() if log.exists() else "") and time.time() < deadline:
            time.sleep(0.05)
        self.assertIn("Hello there", log.read_text() if log.exists() else "")

    def test_7_a_wrong_call_key_is_dropped_with_one_line(self):
        before = self.app.stderr().count("wrong call key")
        # Learn the real key the way a page script could (from a call that takes the call scheme),
        # to prove the line does not show it.
        key = self.app.run(
            "const done = arguments[0]; const real = window.fetch;"
            "window.fetch = (url, init) => { window.fetch = real; done(init.headers['Pelmora-Call-Key']); return real(url, init); };"
            "window.__pelmoraInvoke('window:title').catch(() => {});")
        outcome = self.app.run(
            "const done = arguments[0];"
            "const wrong = fetch('pelmora-ipc://localhost/file%3Aread_file', {method: 'POST',"
            "  headers: {'Pelmora-Call-Key': 'not-the-key-at-all!!', 'Content-Type': 'application/json'}, body: '{}'})"
            "  .then(() => 'answered', () => 'failed');"
            "const right = window.__pelmoraInvoke('file:read_file', {path: '/nowhere'}).then(() => 'ok', e => 'rejected: ' + e);"
            "right.then(r => Promise.race([wrong, new Promise(res => setTimeout(() => res('pending after ' + r), 500))])).then(done);")
        self.assertEqual(outcome, "pending after rejected: forbidden path: /nowhere")
        lines = [l for l in self.app.stderr().splitlines() if "wrong call key" in l]
        self.assertEqual(len(lines) - before, 1, lines)
        self.assertEqual(len(key), 20)
        self.assertNotIn(key, self.app.stderr())

    def page_size(self, expected):
        # The resize reaches the page shortly after the window: wait until it settles.
        deadline = time.time() + 10
        while (size := self.app.run_sync("return [innerWidth, innerHeight]")) != expected and time.time() < deadline:
            time.sleep(0.05)
        return size

    def test_8_the_page_opens_at_1280_by_820_and_never_gets_smaller_than_1024_by_680(self):
        self.assertEqual(self.page_size([1280, 820]), [1280, 820])
        self.app.set_window_size(800, 500)
        self.assertEqual(self.page_size([1024, 680]), [1024, 680])
        self.app.set_window_size(1300, 1000)
        self.assertGreater(self.page_size(None)[0], 1280)

    def test_9_closing_the_window_ends_the_process_with_0(self):
        self.assertEqual(self.app.close_window(), 0)
        self.assertNotIn("failed at", self.app.stderr())


def web_process_environment(app):
    (pid,) = app.web_processes()
    pairs = Path(f"/proc/{pid}/environ").read_bytes().split(b"\0")
    return dict(p.decode(errors="replace").split("=", 1) for p in pairs if b"=" in p)


class WasmFastMemories(unittest.TestCase):
    """Every WebAssembly memory the page may hold at once is to be a fast one: JavaScriptCore's
    count of them is set for the web process, unless the user set one."""

    def test_the_count_covers_two_exports_beside_every_other_engine_instance(self):
        app = AppSession(app_path())
        try:
            app.wait_editor()
            cores = app.run_sync("return navigator.hardwareConcurrency")
            # The main thread's, the engine worker's, the copier's and four checkers' instances,
            # and two exports, each a builder with resamplers on every core but one.
            held = 3 + 4 + 2 * cores
            count = web_process_environment(app).get("JSC_maxNumWasmFastMemories")
            self.assertIsNotNone(count, "the web process was started without the count")
            self.assertGreaterEqual(int(count), held)
        finally:
            app.end()

    def test_a_count_the_user_set_is_kept(self):
        app = AppSession(app_path(), env={"JSC_maxNumWasmFastMemories": "5"})
        try:
            app.wait_editor()
            self.assertEqual(web_process_environment(app).get("JSC_maxNumWasmFastMemories"), "5")
        finally:
            app.end()


class WebProcessEnds(unittest.TestCase):
    def test_the_page_is_loaded_again_in_a_new_web_process(self):
        app = AppSession(app_path())
        try:
            app.wait_loaded()
            first = app.web_processes()
            self.assertEqual(len(first), 1)
            os.kill(first[0], signal.SIGKILL)
            deadline = time.time() + 20
            while (now := app.web_processes()) in ([], first) and time.time() < deadline:
                time.sleep(0.1)
            self.assertTrue(now and now != first, "no new web process after the old one ended")
            self.assertFalse((app.dir / "exit").exists(), "the application ended with its web process")
        finally:
            app.end()


if __name__ == "__main__":
    main()
