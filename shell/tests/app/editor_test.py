"""The editor in the real application (automation test build) under Xvfb: a user's whole road,
from real PNG and JPEG files in a home folder through the scripted dialogs to the PDFs and the
project file on disk, checked with independent readers (qpdf, pdfinfo, pdfimages).

PELMORA_SCREENSHOTS, when set to a folder, keeps screenshots of the window there."""
import json
import os
import re
import subprocess
import time
import unittest
from pathlib import Path

from PIL import Image, ImageDraw

from app_session import AppSession, app_path, main

# Page scripts. WebDriver clicks are not available in this driver: events are dispatched.
CLICK = """const [selector, text] = arguments;
const el = [...document.querySelectorAll(selector)].find(e => text === null || e.textContent === text);
if (!el) return 'missing ' + selector + ' ' + text;
el.click(); return 'ok';"""
# Typing into a field the way React hears it: the value set, then an input event.
TYPE = """const [selector, value] = arguments;
const el = document.querySelector(selector);
Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, value);
el.dispatchEvent(new Event('input', {bubbles: true})); return 'ok';"""
LOADED_THUMBS = "return [...document.querySelectorAll('.grid .thumb img')].filter(i => i.complete && i.naturalWidth > 0).length"


def picture(path: Path, size, color):
    image = Image.new("RGB", size, "white")
    draw = ImageDraw.Draw(image)
    w, h = size
    draw.ellipse([w // 8, h // 8, w * 7 // 8, h * 7 // 8], outline=color, width=max(2, w // 60))
    draw.rectangle([w // 3, h // 3, w * 2 // 3, h * 2 // 3], fill=color)
    if path.suffix.lower() == ".png":
        image.putalpha(255)
        image.save(path)
    else:
        image.save(path, quality=90)


def run(*command) -> str:
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


class EditorInTheApp(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.app = AppSession(app_path())
        cls.app.wait_editor()
        cls.art = cls.app.home / "Pictures" / "moths"
        cls.art.mkdir(parents=True)
        cls.out = cls.app.home / "Books"
        cls.out.mkdir()
        cls.shots = os.environ.get("PELMORA_SCREENSHOTS")

    @classmethod
    def tearDownClass(cls):
        cls.app.end()

    def script(self, source, *args):
        answer = self.app.run_sync(source, *args)
        self.assertEqual(answer, "ok")

    def click(self, selector, text=None):
        self.script(CLICK, selector, text)

    def answer_dialogs(self, *answers):
        self.app.dialog_script.write_text(json.dumps([str(a) if isinstance(a, Path) else a for a in answers]))

    def wait_for(self, source, expected, timeout=60):
        deadline = time.time() + timeout
        while (value := self.app.run_sync(source)) != expected and time.time() < deadline:
            time.sleep(0.05)
        self.assertEqual(value, expected)

    def toast(self, expected, timeout=120):
        self.wait_for("const t = document.querySelector('.toast'); return t && t.textContent", expected, timeout)

    def screenshot(self, name):
        if self.shots:
            import base64
            time.sleep(1)  # let the pictures that changed a moment ago finish decoding
            Path(self.shots, name).write_bytes(base64.b64decode(self.app.get("screenshot")))

    def test_1_imported_files_show_as_cells_with_their_pictures(self):
        files = [self.art / "moth 2.png", self.art / "moth 10.jpg", self.art / "moth 1.JPEG"]
        for i, f in enumerate(files):
            picture(f, (850, 1100), [(200, 60, 60), (60, 120, 200), (60, 160, 90)][i])
        self.answer_dialogs([str(f) for f in files])
        self.click("button", "Import images\u2026")
        self.toast("Added 3 pages")
        self.assertEqual(self.app.run_sync("return [...document.querySelectorAll('.grid .name')].map(n => n.textContent)"),
                         ["moth 1.JPEG", "moth 2.png", "moth 10.jpg"])
        self.wait_for(LOADED_THUMBS, 3)

    def test_2_a_book_exported_saved_and_opened_again(self):
        more = [self.art / f"page {i:02}.{'png' if i % 2 else 'jpg'}" for i in range(7)]
        for i, f in enumerate(more):
            picture(f, (1275, 1650), (40 * i, 90, 200 - 20 * i))
        self.answer_dialogs([str(f) for f in more])
        self.click("button", "Import images\u2026")
        self.toast("Added 7 pages")
        self.click("button", "Add front matter")
        self.click(".menu-list button", "Lined (wide ruled)")
        self.click("label.check", "Blank page after each drawing")
        self.script(TYPE, ".sidebar input[placeholder='Meadow Moth Club']", "Moth Club: Vol. 1")
        self.wait_for("return document.querySelector('.specs dd').textContent", "24")
        self.wait_for(LOADED_THUMBS, 14)
        # The first picture (after the front matter) previewed with its guides and caption.
        self.script("document.querySelectorAll('.grid li')[3].click(); return 'ok'")
        self.wait_for("const i = document.querySelector('.preview-svg image'); return !!i && Math.round(i.getAttribute('width') * 1000)", 7875)
        # The preview follows the selection once the page has rendered it: waited for, not read at once.
        self.wait_for("return document.querySelector('.preview + .hint').textContent",
                      'Left-hand page \u00b7 gutter 0.375" \u00b7 100 DPI \u26a0 \u00b7 850 \u00d7 1100 px')
        self.screenshot("interior.png")

        # The interior for KDP: 24 printed pages of 8.5 x 11 in, ten distinct pictures.
        self.answer_dialogs(self.out / "interior.pdf")
        self.click("button", "Interior PDF for KDP")
        self.wait_for("const t = document.querySelector('.toast'); return !!t && t.textContent.startsWith('Saved interior.pdf (')", True, 120)
        asked = [json.loads(l) for l in Path(str(self.app.dialog_script) + ".log").read_text().splitlines()]
        self.assertEqual(asked[-1], {"dialog": "save", "defaultPath": "Moth Club Vol 1-interior-KDP.pdf",
                                     "filters": [{"name": "PDF", "extensions": ["pdf"]}]})
        interior = self.out / "interior.pdf"
        self.assertEqual(self.app.run_sync("return document.querySelector('.toast').textContent"),
                         f"Saved interior.pdf ({(interior.stat().st_size * 10 + 524288) // 1048576 / 10:.1f} MB)")
        drawn = self.check_pdf(interior, pages=24, size="612 x 792")
        # Front matter on pages 1-3, each picture on a right-hand page followed by a blank, the
        # lined page last; pictures fit the 7.875 in wide safe area, templates cover the page.
        self.assertEqual(drawn, [(1, 2550, 3300, 300), (2, 2550, 3300, 300), (3, 2550, 3300, 300)]
                         + [(4 + 2 * i, 850, 1100, 108) for i in range(3)]
                         + [(10 + 2 * i, 1275, 1650, 162) for i in range(7)] + [(24, 2550, 3300, 300)])

        self.answer_dialogs(self.out / "digital.pdf")
        self.click("button", "Digital PDF (Etsy download)")
        self.wait_for("const t = document.querySelector('.toast'); return !!t && t.textContent.startsWith('Saved digital.pdf (')", True, 120)
        # The digital PDF contains each picture in the whole 8.5 in wide page.
        digital = self.check_pdf(self.out / "digital.pdf", pages=24, size="612 x 792")
        self.assertEqual([row[3] for row in digital[3:13]], [100] * 3 + [150] * 7)

        # The cover, once both images are chosen.
        self.click(".tabs button", "Cover")
        front, back = self.art / "front.jpg", self.art / "back.png"
        picture(front, (2588, 3375), (200, 40, 120))
        picture(back, (2588, 3375), (40, 120, 200))
        self.answer_dialogs(front)
        self.click("button", "Front image\u2026")
        self.answer_dialogs(back)
        self.wait_for("return document.querySelectorAll('.cover-svg image').length", 1)
        self.click("button", "Back image\u2026")
        self.wait_for("return document.querySelectorAll('.cover-svg image').length", 2)
        self.screenshot("cover.png")
        self.answer_dialogs(self.out / "cover.pdf")
        self.click("button", "Cover PDF for KDP")
        self.toast("Saved cover.pdf")
        # 24 white black-and-white pages: the spine is 0.054 in; the full cover 17.304 x 11.25 in.
        self.assertEqual(self.check_pdf(self.out / "cover.pdf", pages=1, size="1245.89 x 810"),
                         [(1, 2588, 3375, 300), (1, 2588, 3375, 300)])

        # Save, open again, save again: the same project text.
        project = self.out / "moths.pelmora"
        self.answer_dialogs(project)
        self.click("button", "Save")
        self.toast("Project saved")
        first = project.read_text()
        saved = json.loads(first)
        self.assertEqual(saved["title"], "Moth Club: Vol. 1")
        self.assertEqual(len(saved["pages"]), 14)
        self.assertEqual(saved["cover"]["frontPath"], str(front))
        self.answer_dialogs(project)
        self.click("button", "Open\u2026")
        self.toast("Project opened")
        self.click(".tabs button", "Interior")
        self.wait_for("return document.querySelectorAll('.grid li').length", 14)
        project.write_text("")
        self.click("button", "Save")  # no dialog: the project path is known
        deadline = time.time() + 30
        while project.read_text() != first and time.time() < deadline:
            time.sleep(0.05)
        self.assertEqual(project.read_text(), first)

    def check_pdf(self, path: Path, pages: int, size: str):
        run("qpdf", "--check", str(path))
        info = run("pdfinfo", str(path))
        self.assertRegex(info, rf"Pages:\s+{pages}\n")
        self.assertRegex(info, rf"Page size:\s+{re.escape(size)} pts")
        # (page, pixel width, pixel height, pixels per inch as drawn) of every image drawn
        rows = [line.split() for line in run("pdfimages", "-list", str(path)).splitlines()[2:]]
        return [(int(r[0]), int(r[3]), int(r[4]), int(r[12])) for r in rows]


if __name__ == "__main__":
    main()
