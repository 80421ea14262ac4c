#!/usr/bin/env python3
"""Draws Pelmora's icons: a dark-blue rounded square holding three upright bars side by side
(off-white, light blue-grey, green), like pages standing on a shelf.

    draw_icons.py OUTDIR

writes 32x32.png, 128x128.png, 128x128@2x.png, icon.icns, icon.ico and window-icon.rgba (the
32 x 32 8-bit RGBA default window icon, rows from the top, 4,096 bytes).
"""
import sys
from pathlib import Path

from PIL import Image, ImageDraw

BACKGROUND = (0x0B, 0x3C, 0x5D, 255)
BARS = [(0xF4, 0xF1, 0xE8, 255), (0xA9, 0xBC, 0xCC, 255), (0x4C, 0xAF, 0x6E, 255)]


def draw(size: int) -> Image.Image:
    # Drawn four times larger and scaled down so the edges are smooth at every size.
    big = size * 4
    image = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    pen = ImageDraw.Draw(image)
    pen.rounded_rectangle((0, 0, big - 1, big - 1), radius=big * 0.22, fill=BACKGROUND)
    bar_w, gap = big * 0.16, big * 0.07
    left = (big - 3 * bar_w - 2 * gap) / 2
    top, bottom = big * 0.22, big * 0.78
    for i, color in enumerate(BARS):
        x = left + i * (bar_w + gap)
        pen.rounded_rectangle((x, top, x + bar_w, bottom), radius=bar_w * 0.18, fill=color)
    return image.resize((size, size), Image.LANCZOS)


def main() -> None:
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    draw(32).save(out / "32x32.png")
    draw(128).save(out / "128x128.png")
    draw(256).save(out / "128x128@2x.png")
    large = draw(1024)
    large.save(out / "icon.icns")
    large.save(out / "icon.ico", sizes=[(16, 16), (24, 24), (32, 32), (48, 48), (64, 64), (128, 128), (256, 256)])
    rgba = draw(32).tobytes()
    assert len(rgba) == 32 * 32 * 4
    (out / "window-icon.rgba").write_bytes(rgba)


if __name__ == "__main__":
    main()
