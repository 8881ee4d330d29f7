"""Resizes test images with Pillow's BILINEAR filter, the reference for varnholt::resize_bilinear.

Usage: pillow_resize.py FOLDER. FOLDER/cases.txt holds one case a line, "NAME WIDTH HEIGHT"; each
FOLDER/NAME.png is resized to WIDTH x HEIGHT and written to FOLDER/NAME.pillow.ppm.
"""
import concurrent.futures
import os
import sys

try:
    from PIL import Image
except ImportError as error:
    print(f"Pillow is not importable by {sys.executable}: {error}", file=sys.stderr)
    sys.exit(3)


def resize(folder, name, width, height):
    with Image.open(os.path.join(folder, name + ".png")) as image:
        resized = image.convert("RGB").resize((int(width), int(height)), Image.BILINEAR)
    # PPM holds the same 8-bit RGB pixels as PNG and takes a tenth of the time to write.
    resized.save(os.path.join(folder, name + ".pillow.ppm"))


def main(folder):
    with open(os.path.join(folder, "cases.txt"), encoding="utf-8") as cases:
        jobs = [line.split() for line in cases if line.strip()]
    # One process per core: decoding the PNG files takes most of the time and holds the interpreter lock.
    # Where the system lacks the semaphores that process pools need, one thread does it all.
    try:
        pool = concurrent.futures.ProcessPoolExecutor()
    except (ImportError, NotImplementedError, OSError):
        pool = concurrent.futures.ThreadPoolExecutor(max_workers=1)
    with pool:
        for done in [pool.submit(resize, folder, *job) for job in jobs]:
            done.result()


if __name__ == "__main__":
    main(sys.argv[1])
