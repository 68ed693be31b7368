#!/usr/bin/env python3
"""The review page in a real browser.

For the example game and the warnings fixture: quv writes the page,
headless Chromium opens it from the file system and gives back the DOM it
built, and the DOM must hold every source line once, every line of both
output files once, in the row of the source line that NAME.origins (beside
this script) gives and with the file's own text, and every finding of
--warnings in the row of its line. A screenshot of the page must not be
blank.

    browser_test.py QUV CHROMIUM EXAMPLES_DIR E2E_DIR
"""
import html.parser
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def chromium_flags(profile):
    flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--user-data-dir=" + profile]
    # Chromium will not start as root without it; users are not root.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        flags.append("--no-sandbox")
    return flags


class PageDom(html.parser.HTMLParser):
    """The rows of the page's table: per source line (0: none) the text of
    its source cell, its output lines and its findings."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows = {}        # data-q -> {"source": str, "outputs": [(file, n, text)], "findings": [text]}
        self.row_count = {}   # data-q -> how often a row for it appears
        self.stack = []       # open elements: (tag, what they collect)
        self.row = None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        what = None
        if tag == "tr" and "data-q" in a:
            q = int(a["data-q"])
            self.row_count[q] = self.row_count.get(q, 0) + 1
            self.row = self.rows.setdefault(q, {"source": "", "outputs": [], "findings": []})
        elif self.row is not None and tag == "div" and "o" in a.get("class", "").split():
            self.row["outputs"].append([a["data-f"], int(a["data-n"]), ""])
            what = "output"
        elif self.row is not None and tag == "div" and "f" in a.get("class", "").split():
            self.row["findings"].append("")
            what = "finding"
        elif self.row is not None and tag == "td" and a.get("class") == "q":
            what = "source"
        elif tag == "b" and self.stack and self.stack[-1][1] == "output":
            what = "number"  # the line number shown before the line's text
        elif tag == "a" and self.stack and self.stack[-1][1] == "finding":
            what = "link"
        if tag not in ("br", "col", "meta"):
            self.stack.append((tag, what))

    def handle_endtag(self, tag):
        while self.stack:
            t, _ = self.stack.pop()
            if t == tag:
                break
        if tag == "tr":
            self.row = None

    def handle_data(self, data):
        kinds = [w for _, w in self.stack if w]
        if not kinds or self.row is None:
            return
        if "number" in kinds or "link" in kinds:
            return
        if "output" in kinds:
            self.row["outputs"][-1][2] += data
        elif "finding" in kinds:
            self.row["findings"][-1] += data
        elif kinds[-1] == "source":
            self.row["source"] += data


def read_origins(name):
    by_file = {}
    with open(os.path.join(HERE, name + ".origins"), encoding="latin-1") as f:
        for row in f.read().splitlines():
            m = re.fullmatch(r"(.+):(\d+) (?:(\d+):(\d+)|-)", row)
            by_file.setdefault(m.group(1), []).append(int(m.group(3)) if m.group(3) else 0)
    return by_file


def output_lines(path):
    with open(path, "rb") as f:
        lines = f.read().decode("latin-1").split("\r\n")
    if lines and lines[-1] == "":
        lines.pop()
    return lines


def png_is_blank(path):
    """Decodes an 8-bit RGB or RGBA PNG; blank if nearly every pixel has
    the colour of the first."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "no PNG"
    pos, idat, width, height, channels = 8, b"", 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), "unexpected PNG format"
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, stride = zlib.decompress(idat), width * channels
    prev, rows, i = bytearray(stride), [], 0
    for _ in range(height):
        kind, line = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b, c = prev[x], prev[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    first = rows[0][:channels]
    other = sum(1 for r in rows for x in range(0, stride, channels) if r[x:x + channels] != first)
    return other < width * height // 100


def check_game(quv, chromium, game, work):
    name = os.path.splitext(os.path.basename(game))[0]
    folder = os.path.join(work, name)
    os.makedirs(folder)
    shutil.copy(game, folder)
    env = dict(os.environ, LC_ALL="C")
    subprocess.run([quv, "--warnings=" + name + ".txt", "--warnings-format=plain", "--report=" + name + ".html", name],
                   cwd=folder,
                   env=env, check=True, stdout=subprocess.DEVNULL, timeout=60)
    page = "file://" + os.path.join(folder, name + ".html")
    profile = tempfile.mkdtemp(dir=work)
    dom = subprocess.run([chromium] + chromium_flags(profile) + ["--dump-dom", page], capture_output=True,
                         timeout=180, check=True).stdout.decode("utf-8")
    parsed = PageDom()
    parsed.feed(dom)
    errors = []

    # Every line, also those after a "#end" that quv does not read.
    with open(game, "rb") as f:
        lines = re.split(rb"\r\n|\r|\n", f.read().split(b"\x1a")[0])
    if lines and lines[-1] == b"":
        lines.pop()
    source_count = len(lines)
    for q in range(1, source_count + 1):
        if parsed.row_count.get(q) != 1:
            errors.append(f"source line {q}: {parsed.row_count.get(q, 0)} rows")
    if any(q > source_count for q in parsed.rows):
        errors.append("rows beyond the source")

    origins = read_origins(name)
    placed = {}
    for q, row in parsed.rows.items():
        for file, n, text in row["outputs"]:
            placed.setdefault((file, n), []).append((q, text))
    for file, ext in ((name + ".kmr", "kmr"), ("proto.kmi", "kmi")):
        lines = output_lines(os.path.join(folder, file))
        sources = origins.get(file, [])
        if len(lines) != len(sources):
            errors.append(f"{file}: {len(lines)} lines, the golden has {len(sources)}")
        for n, text in enumerate(lines, 1):
            at = placed.pop((ext, n), [])
            want = sources[n - 1] if n <= len(sources) else None
            if len(at) != 1 or at[0][0] != want or at[0][1] != text:
                errors.append(f"{file}:{n}: {at!r}, expected once in row {want} as {text!r}")
    if placed:
        errors.append(f"output lines that the files do not have: {sorted(placed)[:5]}")

    findings = 0
    with open(os.path.join(folder, name + ".txt"), encoding="utf-8") as f:
        for line in f.read().splitlines():
            # The kind in brackets ends the line, not the message on the page.
            m = re.fullmatch(re.escape(name) + r"\.adv:(?:(\d+):(?:\d+:)?)? ((?:Warnung|Hinweis): .*?)(?: \[[a-z0-9-]+\])?",
                             line)
            if not m:
                continue  # the summary
            findings += 1
            q = int(m.group(1) or 0)
            if not any(text.endswith(m.group(2)) for text in parsed.rows.get(q, {}).get("findings", [])):
                errors.append(f"finding not beside line {q}: {m.group(2)}")
    shown = sum(len(r["findings"]) for r in parsed.rows.values())
    if shown != findings:
        errors.append(f"{shown} findings on the page, {findings} reported")

    shot = os.path.join(folder, name + ".png")
    subprocess.run([chromium] + chromium_flags(tempfile.mkdtemp(dir=work)) +
                   ["--window-size=1200,900", "--hide-scrollbars", "--screenshot=" + shot, page],
                   capture_output=True, timeout=180, check=True)
    if not os.path.exists(shot) or png_is_blank(shot):
        errors.append("the screenshot is blank")
    print(f"{name}: {source_count} source lines, {findings} findings, "
          f"{sum(len(r['outputs']) for r in parsed.rows.values())} output lines in the DOM")
    return errors


def main():
    quv, chromium, examples, e2e = sys.argv[1:5]
    work = tempfile.mkdtemp(prefix="quv-browser-")
    try:
        errors = []
        for game in (os.path.join(examples, "schatz.adv"), os.path.join(e2e, "warnings", "fehler.adv")):
            errors += check_game(quv, chromium, game, work)
        for e in errors:
            print(e, file=sys.stderr)
        return 1 if errors else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
