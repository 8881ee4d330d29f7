#!/usr/bin/python3
"""Writes the small seed corpus of every fuzz target: <out>/<target>/<name>, a few typical files each.

Usage: fuzz/make_seeds.py OUT_DIR   (run with Debian's python3, which has Pillow)
"""
import io
import pathlib
import sys

from PIL import Image

ROOT = pathlib.Path(__file__).resolve().parent.parent
TEMPLATES = ROOT / "resources" / "icon_templates"
SEPARATOR = b"\n#FILE#\n"


def png(image, **options):
    out = io.BytesIO()
    image.save(out, "PNG", **options)
    return out.getvalue()


def encoded(image, kind, **options):
    out = io.BytesIO()
    image.save(out, kind, **options)
    return out.getvalue()


def card(badges, size=(734, 534)):
    """A white card with the shipped badges pasted in a row at the badge line."""
    image = Image.new("RGB", size, "white")
    for i, name in enumerate(badges):
        badge = Image.open(TEMPLATES / name).convert("RGB")
        image.paste(badge, (413 + 24 * i, 123))
    return image


def number_lists():
    # The first byte picks the kind: even TXT, odd CSV.
    txt = "QQ号码\n12345\n 12345 \nabc\n1234\n1234567890123\n123456789012\nabc\n".encode()
    return {
        "txt": b"\x00" + txt,
        "txt-bom-crlf": b"\x00\xef\xbb\xbf" + "uin\r\n１２３４５\r\n012345\u2028\ufeff67890\n".encode(),
        "csv": b"\x01" + '12345,张三\n,67890\n"23456"\n\n"1\n2",x\r\n'.encode(),
        "csv-quotes": b"\x01" + b'"a""b",1\r"12345\r\n' + "\u3000qq号\u3000\n".encode(),
        # Across the offset of 256 KiB: a CR LF, a full-width digit and a quoted field cut by it.
        "txt-piece": b"\x06\x06\x03" + "1\r\n１２３４５\n".encode(),
        "csv-piece": b"\x07\x06\x05" + '"123\n45",6\r\n７８９０１\n'.encode(),
        "txt-long": b"\x00" + "".join(f"{10000 + (i * 7919) % 90000}\n" for i in range(800)).encode() + b"10000\n",
    }


def settings():
    return {
        "usual": b'{\r\n  "qq_exe": "C:\\\\Program Files\\\\Tencent\\\\QQ\\\\Bin\\\\QQ.exe"\r\n}',
        "extra": '{"theme": [1, 2.5, null, true], "qq_exe": "D:\\\\腾讯\\\\QQ.exe", "n": {"a": {}}}'.encode(),
        "array": b"[1, 2, 3]",
        "bom": b'\xef\xbb\xbf{"qq_exe": "a"}',
    }


def template_libraries():
    manifest = (TEMPLATES / "manifest.json").read_bytes()
    yellow = (TEMPLATES / "yellow_diamond_01.png").read_bytes()
    red = (TEMPLATES / "red_diamond_01.png").read_bytes()
    small = (
        '{"schema_version": 1.0, "auto_threshold": "0.8", "icons": [{"id": 7, "name": " 黄钻 ", '
        '"templates": ["f0.png", "f1.png", "f0.png"]}, {"id": "x", "name": "y", "templates": "f1.png"}]}'
    ).encode()
    grey = png(Image.open(TEMPLATES / "flame_01.png").convert("LA"))
    palette = png(Image.open(TEMPLATES / "penguin_01.png").convert("P"), transparency=0)
    return {
        "shipped": manifest.replace(b'"yellow_diamond_01.png"', b'"f0.png"') + SEPARATOR + yellow,
        "small": small + SEPARATOR + yellow + SEPARATOR + red,
        "grey-palette": small + SEPARATOR + grey + SEPARATOR + palette,
        "version": b'{"schema_version": "1", "icons": []}',
    }


def cards():
    smoke = card(["yellow_diamond_01.png"])
    four = card(["yellow_diamond_01.png", "red_diamond_01.png", "green_diamond_01.png", "flame_01.png"])
    return {
        "smoke": png(smoke),
        "four-badges": png(four, optimize=True),
        "grey": png(four.convert("L")),
        "palette": png(smoke.convert("P", palette=Image.ADAPTIVE, colors=64)),
        "rgba-wide": png(card(["game_01.png"], (760, 500)).convert("RGBA")),
        "too-narrow": png(card([], (699, 534))),
        "no-badges": png(card([])),
    }


def images():
    small = card(["yellow_diamond_01.png"], (40, 30))
    return {
        "png": png(small),
        "jpeg": encoded(small, "JPEG", quality=50),
        "jpeg-progressive": encoded(small, "JPEG", progressive=True),
        "gif": encoded(small, "GIF"),
        "bmp": encoded(small, "BMP"),
    }


def main():
    out = pathlib.Path(sys.argv[1])
    for target, seeds in {
        "number_list_fuzz": number_lists(),
        "settings_fuzz": settings(),
        "template_library_fuzz": template_libraries(),
        "card_screenshot_fuzz": cards(),
        "image_size_fuzz": images(),
    }.items():
        folder = out / target
        folder.mkdir(parents=True, exist_ok=True)
        for name, data in seeds.items():
            (folder / f"seed-{name}").write_bytes(data)


if __name__ == "__main__":
    main()
