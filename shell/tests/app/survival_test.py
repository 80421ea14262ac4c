"""What the user chooses cannot end the application or cost the book: the real application
(automation test build) under Xvfb, given the choices that once ended it or led it astray, keeps
its window and its book and shows each failure as the page's flows do:
- a file in a folder whose name is not UTF-8 (unpacked from an old archive),
- a link that another user planted in a shared sticky folder, where the chosen file was,
- a file far too large to be an image or a project.
Without a display it ends at once with 101 and says why."""
import json
import os
import subprocess
import time
import unittest
import urllib.parse
from pathlib import Path

from PIL import Image

from app_session import AppSession, app_path, main

CLICK = """const [selector, text] = arguments;
const el = [...document.querySelectorAll(selector)].find(e => e.textContent === text);
if (!el) return 'missing ' + selector + ' ' + text;
el.click(); return 'ok';"""
TOAST = "const t = document.querySelector('.toast'); return t && t.textContent"
PAGES = "return document.querySelectorAll('.grid li').length"
ANOTHER_USER = 4242


class HostileChoices(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.app = AppSession(app_path())
        cls.app.wait_editor()
        cls.pictures = cls.app.home / "Pictures"
        cls.pictures.mkdir()
        cls.picture = cls.pictures / "moth.png"
        Image.new("RGB", (85, 110), (60, 120, 200)).save(cls.picture)

    @classmethod
    def tearDownClass(cls):
        cls.app.end()

    def click(self, text, selector="button"):
        self.assertEqual(self.app.run_sync(CLICK, selector, text), "ok")

    def answer_dialogs(self, *answers):
        self.app.dialog_script.write_text(json.dumps(answers, default=str))

    def wait_for(self, source, expected, timeout=60):
        deadline = time.time() + timeout
        while (value := self.app.run_sync(source)) != expected and time.time() < deadline:
            time.sleep(0.05)
        self.assertEqual(value, expected)

    def asked(self):
        log = Path(str(self.app.dialog_script) + ".log")
        return len(log.read_text().splitlines()) if log.exists() else 0

    def quietly(self, *answers, button, selector="button"):
        """Presses `button` with the dialog answering `answers`, once no toast is up, and checks
        that none comes: what Save and the cover pick show of a failure."""
        self.wait_for("return !document.querySelector('.toast')", True, timeout=10)
        before = self.asked()
        self.answer_dialogs(*answers)
        self.click(button, selector)
        deadline = time.time() + 30
        while self.asked() == before and time.time() < deadline:
            time.sleep(0.05)
        self.assertEqual(self.asked(), before + 1)
        time.sleep(1)
        self.assertIsNone(self.app.run_sync(TOAST))

    def import_one(self, answer):
        self.answer_dialogs([answer])
        self.click("Import images\u2026")

    def still_running(self):
        self.assertIsNone(self.app.exit_code())
        self.assertNotIn("error while running the application", self.app.stderr())

    def test_1_a_file_in_a_folder_whose_name_is_not_utf8(self):
        self.import_one(self.picture)
        self.wait_for(TOAST, "Added 1 page")
        folder = os.fsencode(self.app.dir) + b"/caf\xe9"
        os.mkdir(folder)
        odd = folder + b"/ok.png"
        with open(odd, "wb") as f:
            Image.new("RGB", (85, 110)).save(f, "PNG")
        chosen = {"percentEncoded": urllib.parse.quote(odd)}
        shown = f"the chosen path is not valid UTF-8: {self.app.dir}/caf\\xe9/ok.png"

        self.import_one(chosen)
        self.wait_for(TOAST, "Import failed: " + shown)
        self.answer_dialogs(chosen)
        self.click("Open\u2026")
        self.wait_for(TOAST, "Could not open project: " + shown)
        self.quietly(chosen, button="Save")
        self.click("Cover", ".tabs button")
        self.quietly(chosen, button="Front image\u2026")
        self.click("Interior", ".tabs button")

        # The window and the book are still there, and the next import works.
        self.wait_for(PAGES, 1)
        self.still_running()
        self.import_one(self.picture)
        self.wait_for(TOAST, "Added 1 page")
        self.wait_for(PAGES, 2)

    @unittest.skipUnless(os.geteuid() == 0, "only a privileged process may give a link to another user")
    def test_2_a_link_planted_by_another_user_in_a_shared_folder(self):
        shared = self.app.dir / "shared"
        shared.mkdir()
        shared.chmod(0o1777)
        planted, own = shared / "planted.png", shared / "own.png"
        for link in (planted, own):
            link.symlink_to(self.picture)
        os.lchown(planted, ANOTHER_USER, -1)
        denied = f"failed to open file at path: {planted} with error: Permission denied (os error 13)"
        pages = self.app.run_sync(PAGES)

        self.import_one(planted)
        self.wait_for(TOAST, "Import failed: " + denied)
        self.import_one(own)
        self.wait_for(TOAST, "Added 1 page")
        self.wait_for(PAGES, pages + 1)

        # Writes: the file the planted link leads to keeps what it held.
        book = self.app.home / "book.pelmora"
        book.write_text("the book")
        planted.unlink()
        planted.symlink_to(book)
        os.lchown(planted, ANOTHER_USER, -1)
        self.answer_dialogs(planted)
        self.click("Digital PDF (Etsy download)")
        self.wait_for(TOAST, "Export failed: " + denied)
        self.quietly(planted, button="Save")
        self.assertEqual(book.read_text(), "the book")
        self.assertTrue(planted.is_symlink())
        self.still_running()

    def test_3_files_too_large_to_be_an_image_or_a_project(self):
        huge = self.pictures / "huge.png"
        with open(huge, "wb") as f:
            f.truncate((1 << 30) + 1)  # sparse: nothing of it is on disk
        self.import_one(huge)
        self.wait_for(TOAST, f"Import failed: file too large at path: {huge} \u2014 1073741825 bytes, "
                             "and an image file may be at most 1 GiB (1073741824 bytes)")
        project = self.app.home / "huge.pelmora"
        with open(project, "wb") as f:
            f.truncate((256 << 20) + 1)
        self.answer_dialogs(project)
        self.click("Open\u2026")
        self.wait_for(TOAST, f"Could not open project: file too large at path: {project} \u2014 268435457 bytes, "
                             "and a project file may be at most 256 MiB (268435456 bytes)")
        self.still_running()

    def test_9_the_window_closes_as_ever(self):
        self.assertEqual(self.app.close_window(), 0)


class WithoutADisplay(unittest.TestCase):
    def start(self, **display):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(display)
        return subprocess.run([app_path()], env=env, capture_output=True, text=True, timeout=60)

    def test_the_process_ends_with_101_and_says_why(self):
        rows = [
            ({}, "cannot open a window: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"),
            ({"DISPLAY": ":4321"}, "cannot open a window: no display could be opened at DISPLAY=:4321"),
        ]
        for display, said in rows:
            ended = self.start(**display)
            self.assertEqual(ended.returncode, 101, ended.stderr)
            self.assertIn(said, ended.stderr)
            self.assertNotIn("cannot open display", ended.stderr)


if __name__ == "__main__":
    main()
