#!/usr/bin/python3
"""Draws the shipped badge templates and their manifest into resources/icon_templates.

Run with Debian's Python and python3-pil: /usr/bin/python3 scripts/draw_icon_templates.py

Every badge is a 21 x 27 plate of one saturated colour with a white symbol. The plate covers every column
from top to bottom apart from small rounded corners, so the badge row detection sees each badge as a single
run of marked columns exactly as wide as the image. Drawing is aliased on purpose: crisp pixels, same bytes
on every run.
"""
import json
import pathlib

from PIL import Image, ImageDraw

WIDTH, HEIGHT = 21, 27
WHITE = (255, 255, 255)
OUT = pathlib.Path(__file__).resolve().parent.parent / "resources" / "icon_templates"


def plate(colour):
    image = Image.new("RGB", (WIDTH, HEIGHT), WHITE)
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle((0, 0, WIDTH - 1, HEIGHT - 1), radius=4, fill=colour)
    return image, draw


def gem(draw):
    draw.polygon([(6, 7), (14, 7), (17, 11), (10, 20), (3, 11)], fill=WHITE)


def heart(draw):
    draw.ellipse((3, 7, 10, 14), fill=WHITE)
    draw.ellipse((10, 7, 17, 14), fill=WHITE)
    draw.polygon([(3, 12), (17, 12), (10, 21)], fill=WHITE)


def note(draw):
    draw.ellipse((4, 15, 10, 20), fill=WHITE)
    draw.rectangle((9, 5, 10, 18), fill=WHITE)
    draw.polygon([(10, 5), (16, 8), (16, 11), (10, 8)], fill=WHITE)


def star(draw):
    draw.polygon([(10, 4), (12, 10), (18, 10), (13, 14), (15, 21), (10, 17), (5, 21), (7, 14), (2, 10),
                  (8, 10)], fill=WHITE)


def crown(draw):
    draw.polygon([(3, 8), (7, 13), (10, 6), (13, 13), (17, 8), (16, 19), (4, 19)], fill=WHITE)


def ring(draw):
    draw.ellipse((3, 6, 17, 20), fill=WHITE)
    draw.ellipse((7, 10, 13, 16), fill=(240, 90, 160))


def bolt(draw):
    draw.polygon([(12, 3), (5, 15), (10, 15), (8, 23), (16, 11), (11, 11), (13, 3)], fill=WHITE)


def sun(draw):
    draw.ellipse((6, 9, 14, 17), fill=WHITE)
    for box in ((9, 4, 11, 6), (9, 20, 11, 22), (2, 12, 4, 14), (16, 12, 18, 14)):
        draw.rectangle(box, fill=WHITE)


def crescent(draw):
    draw.ellipse((3, 5, 17, 19), fill=WHITE)
    draw.ellipse((7, 3, 20, 16), fill=(30, 40, 110))


def penguin(draw):
    draw.ellipse((5, 9, 15, 22), fill=WHITE)
    draw.rectangle((8, 5, 9, 6), fill=WHITE)
    draw.rectangle((11, 5, 12, 6), fill=WHITE)


def flame(draw):
    draw.polygon([(10, 3), (16, 13), (15, 19), (10, 23), (5, 19), (4, 13), (8, 9), (9, 13)], fill=WHITE)


def controller(draw):
    draw.rounded_rectangle((2, 9, 18, 18), radius=3, fill=WHITE)
    draw.rectangle((5, 13, 7, 14), fill=(130, 200, 30))
    draw.rectangle((13, 12, 14, 12), fill=(130, 200, 30))
    draw.rectangle((13, 15, 14, 15), fill=(130, 200, 30))


# (icon id, display name, category, file, plate colour, symbol)
ICONS = [
    ("yellow_diamond", "黄钻", "钻石", "yellow_diamond_01.png", (250, 190, 20), gem),
    ("red_diamond", "红钻", "钻石", "red_diamond_01.png", (215, 40, 50), heart),
    ("green_diamond", "绿钻", "钻石", "green_diamond_01.png", (40, 170, 70), note),
    ("blue_diamond", "蓝钻", "钻石", "blue_diamond_01.png", (40, 110, 220), star),
    ("purple_diamond", "紫钻", "钻石", "purple_diamond_01.png", (140, 60, 200), crown),
    ("pink_diamond", "粉钻", "钻石", "pink_diamond_01.png", (240, 90, 160), ring),
    ("super_member", "超级会员", "会员", "super_member_01.png", (245, 120, 20), bolt),
    ("level_sun", "等级太阳", "等级", "level_sun_01.png", (20, 180, 200), sun),
    ("level_moon", "等级月亮", "等级", "level_moon_01.png", (30, 40, 110), crescent),
    ("penguin", "企鹅达人", "达人", "penguin_01.png", (35, 35, 40), penguin),
    ("flame", "火焰达人", "达人", "flame_01.png", (150, 50, 20), flame),
    ("game", "游戏达人", "达人", "game_01.png", (130, 200, 30), controller),
]


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    icons = []
    for icon_id, name, category, file_name, colour, symbol in ICONS:
        image, draw = plate(colour)
        symbol(draw)
        image.save(OUT / file_name, optimize=True)
        icons.append({"id": icon_id, "name": name, "category": category, "templates": [file_name]})
    manifest = {
        "schema_version": 1,
        "auto_threshold": 0.9,
        "review_threshold": 0.75,
        "minimum_margin": 0.04,
        "icons": icons,
    }
    text = json.dumps(manifest, ensure_ascii=False, indent=2) + "\n"
    (OUT / "manifest.json").write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
