"""The file and dialog services of the real executable (automation test build) under Xvfb: the
scripted dialogs answer from the test, and what they answer is then read and written."""
import json
import os
import threading
import time
import unittest
from pathlib import Path
from urllib.parse import quote

from app_session import AppSession, app_path, main

# Runs in the page: the bridge's own transport, as the page's file calls use it. Raw answers come
# back as their length and a few bytes, so that large files need not cross WebDriver.
INVOKE = "const [command, body, headers, done] = arguments;" \
         "window.__pelmoraInvoke(command, body, headers).then(" \
         "  v => done({ok: v instanceof Uint8Array ? {bytes: Array.from(v)} : v})," \
         "  e => done({error: String(e)}));"

# Reads `source` and writes what came back to `target`, both through the bridge.
COPY = "const [source, target, done] = arguments;" \
       "window.__pelmoraInvoke('file:read_file', {path: source})" \
       "  .then(bytes => window.__pelmoraInvoke('file:write_file', bytes," \
       "    {path: encodeURIComponent(target), options: 'undefined'}).then(() => bytes.length))" \
       "  .then(n => done({ok: n}), e => done({error: String(e)}));"


# Runs in the page: placed(k, i), byte k of file i of placed_files.
PLACED = "const placed = (k, i) => (Math.floor(k / 65536) * 37 + i * 101 + k) % 256;"


def encoded(path) -> str:
    return quote(str(path), safe="-_.!~*'()")


class FilesInTheRunningApp(unittest.TestCase):
    # Reads take the page channel's read channel and large writes its messages; ReadsOnMessages runs
    # the same cases with the reads on the messages too, SchemeOnly with every call on the call scheme.
    env = {}

    @classmethod
    def setUpClass(cls):
        cls.app = AppSession(app_path(), env=cls.env)
        cls.app.wait_loaded()
        # Outside the home folder: reachable only through what a dialog answers.
        cls.outside = cls.app.dir / "outside"
        (cls.outside / ".hidden").mkdir(parents=True)

    @classmethod
    def tearDownClass(cls):
        cls.app.end()

    def invoke(self, command, body=None, headers=None):
        return self.app.run(INVOKE, command, {} if body is None else body, headers or {})

    def answer_dialogs(self, *answers):
        self.app.dialog_script.write_text(json.dumps(list(answers)))

    def asked(self):
        log = Path(str(self.app.dialog_script) + ".log")
        lines = log.read_text().splitlines() if log.exists() else []
        return [json.loads(line) for line in lines]

    def read(self, path):
        return self.invoke("file:read_file", {"path": str(path)})

    def numbered_files(self, name, suffix, sizes):
        """A new folder of Documents holding 0<suffix>, 1<suffix>, …: file i is `sizes[i]` bytes of
        i + 1, so a read that got another file's bytes shows."""
        folder = self.app.home / "Documents" / name
        folder.mkdir(parents=True)
        for i, size in enumerate(sizes):
            (folder / f"{i}{suffix}").write_bytes(bytes([i + 1]) * size)
        return folder

    def test_open_answers_paths_that_can_then_be_read(self):
        pages = [self.outside / f"page {i}.png" for i in range(3)]
        for i, page in enumerate(pages):
            page.write_bytes(bytes([i, 255, 0]))
        self.assertEqual(self.read(pages[0]), {"error": f"forbidden path: {pages[0]}"})

        self.answer_dialogs([str(p) for p in pages], str(pages[0]))
        images = {"name": "Images", "extensions": ["png", "jpg", "jpeg"]}
        chosen = self.invoke("dialog:open", {"options": {"multiple": True, "filters": [images]}})
        self.assertEqual(chosen, {"ok": [str(p) for p in pages]})
        single = self.invoke("dialog:open", {"options": {"filters": [images]}})
        self.assertEqual(single, {"ok": str(pages[0])})
        for i, page in enumerate(pages):
            self.assertEqual(self.read(page), {"ok": {"bytes": [i, 255, 0]}})
        self.assertEqual(self.asked()[-2:], [
            {"dialog": "open", "multiple": True, "filters": [images]},
            {"dialog": "open", "multiple": False, "filters": [images]}])

    def test_save_answers_a_path_that_can_then_be_written_and_read(self):
        target = self.outside / ".hidden" / "Book-interior-KDP.pdf"
        self.answer_dialogs(str(target))
        pdf = {"name": "PDF", "extensions": ["pdf"]}
        chosen = self.invoke("dialog:save", {"options": {"defaultPath": "Book-interior-KDP.pdf", "filters": [pdf]}})
        self.assertEqual(chosen, {"ok": str(target)})
        self.assertEqual(self.asked()[-1], {"dialog": "save", "defaultPath": "Book-interior-KDP.pdf", "filters": [pdf]})
        text = "%PDF-1.4 \u00d7 \u2014"
        written = self.app.run(
            "const [text, path, done] = arguments;"
            "window.__pelmoraInvoke('file:write_text_file', new TextEncoder().encode(text),"
            "  {path: encodeURIComponent(path), options: String(JSON.stringify(undefined))})"
            "  .then(v => done({ok: v}), e => done({error: String(e)}));", text, str(target))
        self.assertEqual(written, {"ok": None})
        self.assertEqual(target.read_bytes(), text.encode())
        self.assertEqual(self.invoke("file:read_text_file", {"path": str(target)}), {"ok": {"bytes": list(text.encode())}})
        # Its neighbour in the same dot-folder was never chosen.
        self.assertEqual(self.read(self.outside / ".hidden" / "other.pdf"),
                         {"error": f"forbidden path: {self.outside / '.hidden' / 'other.pdf'}"})

    def test_cancel_answers_null_and_adds_nothing(self):
        page = self.outside / "never chosen.png"
        page.write_bytes(b"png")
        self.answer_dialogs(None, None)
        self.assertEqual(self.invoke("dialog:open", {"options": {"multiple": True}}), {"ok": None})
        self.assertEqual(self.invoke("dialog:save", {"options": {"defaultPath": "x.pelmora"}}), {"ok": None})
        self.assertEqual(self.read(page), {"error": f"forbidden path: {page}"})
        target = self.outside / "x.pelmora"
        self.assertEqual(self.invoke("file:write_file", [1], {"path": encoded(target)}),
                         {"error": f"forbidden path: {target}"})
        self.assertFalse(target.exists())

    def test_bodies_around_the_part_size_cross_whole(self):
        # A raw body over 1 MiB goes in parts: one part exactly, one byte more, one byte short of three.
        mib = 1 << 20
        write = ("const [size, path, done] = arguments;"
                 "const bytes = new Uint8Array(size).map((_, i) => (i * 31 + 7) & 255);"
                 "window.__pelmoraInvoke('file:write_file', bytes, {path: encodeURIComponent(path), options: 'undefined'})"
                 "  .then(v => done({ok: v}), e => done({error: String(e)}));")
        for size in (mib, mib + 1, 3 * mib - 1):
            target = self.app.home / f"parts-{size}.pdf"
            self.assertEqual(self.app.run(write, size, str(target)), {"ok": None}, size)
            self.assertTrue(target.read_bytes() == bytes((i * 31 + 7) & 255 for i in range(size)), size)
        # A JSON body past what the main thread reads at once (a byte array sent as numbers).
        target = self.app.home / "numbers.pdf"
        numbers = [(i * 31 + 7) & 255 for i in range(100000)]
        self.assertEqual(self.invoke("file:write_file", numbers, {"path": encoded(target)}), {"ok": None})
        self.assertTrue(target.read_bytes() == bytes(numbers))

    def test_bytes_on_a_resizable_buffer_are_written_as_they_are(self):
        # A large read answers such bytes; fetch alone would send a view of them as its text ("66,73,80,…").
        write = ("const [size, path, done] = arguments;"
                 "const bytes = new Uint8Array(new ArrayBuffer(size + 9, {maxByteLength: size + 9}));"
                 "bytes.forEach((_, i) => { bytes[i] = (i * 7 + 3) & 255; });"
                 "window.__pelmoraInvoke('file:write_file', bytes.subarray(9), {path: encodeURIComponent(path), options: 'undefined'})"
                 "  .then(v => done({ok: v}), e => done({error: String(e)}));")
        for size in (1000, (3 << 20) - 1):
            target = self.app.home / f"resizable-{size}.pdf"
            self.assertEqual(self.app.run(write, size, str(target)), {"ok": None}, size)
            self.assertTrue(target.read_bytes() == bytes(((i + 9) * 7 + 3) & 255 for i in range(size)), size)

    def test_a_write_in_parts_is_judged_before_its_first_byte_and_appends_behind_what_is_kept(self):
        write = ("const [size, path, options, done] = arguments;"
                 "const bytes = new Uint8Array(size).fill(120);"
                 "window.__pelmoraInvoke('file:write_file', bytes, {path: encodeURIComponent(path), options})"
                 "  .then(v => done({ok: v}), e => done({error: String(e)}));")
        size = 3 << 20
        forbidden = self.outside / "never chosen.pdf"
        self.assertEqual(self.app.run(write, size, str(forbidden), "undefined"), {"error": f"forbidden path: {forbidden}"})
        self.assertEqual(sorted(p.name for p in self.outside.iterdir()), [".hidden"])
        existing = self.app.home / "kept.pdf"
        existing.write_bytes(b"kept")
        self.assertEqual(self.app.run(write, size, str(existing), '{"createNew":true}'),
                         {"error": f"failed to open file at path: {existing} with error: File exists (os error 17)"})
        self.assertEqual(existing.read_bytes(), b"kept")
        self.assertEqual(self.app.run(write, size, str(existing), '{"append":true}'), {"ok": None})
        self.assertTrue(existing.read_bytes() == b"kept" + b"x" * size)

    def test_a_body_whose_call_never_comes_is_let_go_with_its_page(self):
        if "PELMORA_NO_PAGE_CHANNEL" not in self.env:
            self.skipTest("the call scheme's parts: SchemeOnly runs it")
        # The page's fetch holds the call back, so that every part is in and the page then reloads.
        target = self.app.home / "never called.pdf"
        self.app.run_sync(
            "const [path] = arguments; const fetchNow = window.fetch;"
            "window.fetch = (url, init) => String(url).endsWith('write_file') ? new Promise(() => {}) : fetchNow(url, init);"
            "window.__pelmoraInvoke('file:write_file', new Uint8Array(20 << 20).fill(7),"
            "  {path: encodeURIComponent(path), options: 'undefined'});", str(target))
        self.assertTrue(self.wait_for(lambda: self.new_files_held()), "no part reached the new file")
        self.app.run_sync("location.reload()")
        self.app.wait_loaded()
        self.assertTrue(self.wait_for(lambda: not self.new_files_held()), self.new_files_held())
        self.assertFalse(target.exists())
        self.assertEqual([p.name for p in self.app.home.iterdir() if p.name.startswith(".pelmora-")], [])

    @staticmethod
    def wait_for(condition, seconds=10):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if condition():
                return True
            time.sleep(0.02)
        return False

    def new_files_held(self):
        """The unnamed new files the application holds open in the home folder."""
        held = []
        for pid in self.app.descendants():
            try:
                if not Path(f"/proc/{pid}/comm").read_text().startswith("pelmora"):
                    continue
                for fd in Path(f"/proc/{pid}/fd").iterdir():
                    target = os.readlink(fd)
                    if target.startswith(str(self.app.home) + "/#") and target.endswith("(deleted)"):
                        held.append(target)
            except OSError:
                pass
        return held

    def test_ten_megabytes_cross_the_bridge_unchanged(self):
        data = os.urandom(10 * 1000 * 1000)
        source = self.app.home / "Documents" / "interior.pdf"
        source.parent.mkdir(exist_ok=True)
        source.write_bytes(data)
        target = self.app.home / "Documents" / "interior copy.pdf"
        self.assertEqual(self.app.run(COPY, str(source), str(target)), {"ok": len(data)})
        self.assertTrue(target.read_bytes() == data, "the copy differs")
        self.assertEqual([p.name for p in target.parent.iterdir() if p.name.startswith(".")], [])

    def test_a_file_whose_length_is_not_its_size_is_read_whole(self):
        # The kernel's own files say 0 bytes and hold more: the page channel gives such a read back,
        # and the call scheme reads it to its end.
        status = "/proc/self/status"
        self.answer_dialogs(status)
        self.assertEqual(self.invoke("dialog:open", {"options": {}}), {"ok": status})
        read = self.read(status)
        self.assertIn("ok", read, read)
        self.assertTrue(bytes(read["ok"]["bytes"]).startswith(b"Name:"), read)

    def test_reads_of_many_files_at_once_get_their_own_bytes(self):
        sizes = [0, 1, 8191, 8192, 8193, 1 << 20, 3 << 20, 5]
        folder = self.numbered_files("at once", ".bin", sizes)
        answers = self.app.run(
            "const [folder, count, done] = arguments;"
            "Promise.all(Array.from({length: count}, (_, i) => window.__pelmoraInvoke('file:read_file',"
            "  {path: folder + '/' + i + '.bin'}).then(b => [b.length, b.every(v => v === i + 1)])))"
            "  .then(done, e => done(String(e)));", str(folder), len(sizes))
        self.assertEqual(answers, [[size, True] for size in sizes])

    def placed_files(self, name, sizes):
        """A new folder of Documents holding 0.bin, 1.bin, …: file i is `sizes[i]` bytes, byte k of
        which is PLACED(k, i), so that a piece of a file in another place or from another file shows."""
        folder = self.app.home / "Documents" / name
        folder.mkdir(parents=True)
        ramp = bytes(range(256)) * 257
        for i, size in enumerate(sizes):
            blocks = (ramp[(b * 37 + i * 101) % 256:][:1 << 16] for b in range(-(-size // (1 << 16))))
            (folder / f"{i}.bin").write_bytes(b"".join(blocks)[:size])
        return folder

    def test_a_read_keeps_its_bytes_after_later_reads_and_can_be_handed_to_a_worker(self):
        # Files of about one size, and of sizes about the 4 MiB pieces the web process reads a file
        # in, read one after another and then all at once (more than it keeps pieces for): each
        # answer holds its own file's bytes, each in its place, however many reads come after it,
        # and every array can be transferred.
        piece = 4 << 20
        sizes = [1_200_000, 1_100_000, 40, 1_250_000, piece - 1, piece, piece + 1, 2 * piece + 3, 3 * piece - 5, 0,
                 9_000_000]
        folder = self.placed_files("one after another", sizes)
        answers = self.app.run(
            "const [folder, count, done] = arguments;" + PLACED +
            "const read = (i) => window.__pelmoraInvoke('file:read_file', {path: folder + '/' + i + '.bin'});"
            "const own = (arrays) => arrays.map((b, i) => [b.length, b.every((v, k) => v === placed(k, i))]);"
            "(async () => {"
            "  const serial = [];"
            "  for (let i = 0; i < count; i++) serial.push(await read(i));"
            "  const together = own(await Promise.all(Array.from({length: count}, (_, i) => read(i))));"
            "  const kept = own(serial);"
            "  const worker = new Worker(URL.createObjectURL(new Blob("
            "    ['onmessage = (e) => postMessage(e.data.map((b) => new Uint8Array(b).length))'])));"
            "  const handed = await new Promise((resolve) => {"
            "    worker.onmessage = (e) => resolve(e.data);"
            "    const buffers = serial.map((b) => b.buffer);"
            "    worker.postMessage(buffers, buffers);"
            "  });"
            "  worker.terminate();"
            "  done({together, serial: kept, handed, left: serial.map((b) => b.length)});"
            "})().catch(e => done(String(e)));", str(folder), len(sizes))
        self.assertEqual(answers, {
            "together": [[size, True] for size in sizes],
            "serial": [[size, True] for size in sizes],
            "handed": sizes,
            "left": [0] * len(sizes)})

    def test_a_file_that_changes_size_while_it_is_read_gives_bytes_it_held_or_an_error(self):
        # Cut short and written back to its length over and over while it is read: each read
        # answers a prefix of what the file holds in full (the same bytes at every length), or
        # refuses with a text, and a read after that answers the whole file.
        full, cut = 20 << 20, 6 << 20
        folder = self.placed_files("changing", [full])
        path = folder / "0.bin"
        content = path.read_bytes()
        stop = threading.Event()

        def churn():
            with open(path, "r+b") as f:
                while not stop.is_set():
                    f.truncate(cut)
                    f.seek(cut)
                    for at in range(cut, full, 1 << 20):
                        f.write(content[at:at + (1 << 20)])
                        f.flush()

        churning = threading.Thread(target=churn)
        churning.start()
        try:
            answers = self.app.run(
                "const [path, times, done] = arguments;" + PLACED +
                "(async () => {"
                "  const answers = [];"
                "  for (let i = 0; i < times; i++) {"
                "    try {"
                "      const b = await window.__pelmoraInvoke('file:read_file', {path});"
                "      answers.push([b.length, b.every((v, k) => v === placed(k, 0))]);"
                "    } catch (e) { answers.push(String(e)); }"
                "  }"
                "  done(answers);"
                "})().catch(e => done(String(e)));", str(path), 12)
        finally:
            stop.set()
            churning.join()
        self.assertEqual(len(answers), 12, answers)
        for answer in answers:
            if isinstance(answer, str):
                self.assertTrue(answer.strip(), answers)
            else:
                self.assertTrue(answer[1] and cut <= answer[0] <= full, answers)
        path.write_bytes(content)
        self.assertEqual(self.app.run(
            "const [path, done] = arguments;" + PLACED +
            "window.__pelmoraInvoke('file:read_file', {path})"
            "  .then(b => done([b.length, b.every((v, k) => v === placed(k, 0))]), e => done(String(e)));",
            str(path)), [full, True])

    def test_a_read_passes_its_bytes_through_no_function_of_the_page(self):
        # The web process copies a read out of arrays of its own, which the page must never see:
        # not even where the page has replaced the functions such a copy would use.
        folder = self.placed_files("unseen", [(4 << 20) * 2 + 17])
        answer = self.app.run(
            "const [path, done] = arguments;" + PLACED +
            "const typed = Object.getPrototypeOf(Uint8Array.prototype);"
            "const set = Object.getOwnPropertyDescriptor(typed, 'set');"
            "const species = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(Uint8Array), Symbol.species);"
            "const seen = [];"
            "const spy = function (...args) { seen.push(this.length); return set.value.apply(this, args); };"
            "Object.defineProperty(typed, 'set', {...set, value: spy});"
            "Uint8Array.prototype.set = spy;"
            "Object.defineProperty(Object.getPrototypeOf(Uint8Array), Symbol.species,"
            "  {configurable: true, get() { seen.push('species'); return species.get.call(this); }});"
            "const restore = () => {"
            "  Object.defineProperty(typed, 'set', set);"
            "  delete Uint8Array.prototype.set;"
            "  Object.defineProperty(Object.getPrototypeOf(Uint8Array), Symbol.species, species);"
            "};"
            "window.__pelmoraInvoke('file:read_file', {path})"
            "  .then(b => { restore(); done({read: [b.length, b.every((v, k) => v === placed(k, 0))], seen}); },"
            "        e => { restore(); done(String(e)); });", str(folder / "0.bin"))
        self.assertEqual(answer, {"read": [(4 << 20) * 2 + 17, True], "seen": []})

    def test_reads_after_the_first_take_the_read_channel(self):
        folder = self.numbered_files("first and next", ".png", [3, 4])
        for i in range(2):
            self.assertEqual(self.read(folder / f"{i}.png"), {"ok": {"bytes": [i + 1] * (i + 3)}})
        # The application serves the channel on a thread of its own, once the page has asked for it.
        serving = [pid for pid in self.app.descendants() if self.thread_named(pid, "pelmora-reads")]
        self.assertEqual(bool(serving), not self.env, serving)

    @staticmethod
    def thread_named(pid, name):
        try:
            return any((task / "comm").read_text().strip() == name for task in Path(f"/proc/{pid}/task").iterdir())
        except OSError:
            return False

    def test_writes_of_several_files_at_once_get_their_own_bytes(self):
        folder = self.app.home / "Documents" / "written at once"
        folder.mkdir(parents=True)
        sizes = [(1 << 20) + 1, 2 << 20, 5 << 20, 3, (3 << 20) - 1, 4 << 20]
        answers = self.app.run(
            "const [folder, sizes, done] = arguments;"
            "Promise.all(sizes.map((size, i) => window.__pelmoraInvoke('file:write_file', new Uint8Array(size).fill(i + 1),"
            "  {path: encodeURIComponent(folder + '/' + i + '.pdf'), options: 'undefined'})))"
            "  .then(done, e => done(String(e)));", str(folder), sizes)
        self.assertEqual(answers, [None] * len(sizes))
        for i, size in enumerate(sizes):
            self.assertTrue((folder / f"{i}.pdf").read_bytes() == bytes([i + 1]) * size, i)
        self.assertEqual(sorted(p.name for p in folder.iterdir()), [f"{i}.pdf" for i in range(len(sizes))])


class ReadsOnMessages(FilesInTheRunningApp):
    env = {"PELMORA_NO_READ_CHANNEL": "1"}


class SchemeOnly(FilesInTheRunningApp):
    env = {"PELMORA_NO_PAGE_CHANNEL": "1"}


if __name__ == "__main__":
    main()
