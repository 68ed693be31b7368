#!/usr/bin/env python3
"""Checks that odd but legal games cost time, memory and output in
proportion to their size. Not a test; nothing here is run by CI.

Usage:  bench/scaling.py [QUV_BINARY] [--probe NAME ...] [--scale K] [--warnings]

Each probe translates one game at a size n and at 4 n, in a temporary
folder, and reports seconds (best of 3), peak memory and the size of the
.kmr file. The targets: at 4 n at most about 4 times the time (ratio up to
5, since small runs are noisy) and the output, and a peak below 32 MiB at
every size. The sizes below take milliseconds, too little to judge the time
by; --scale K multiplies them (--scale 16 runs for about a second), and then
only time and output are judged.

Probes:
  nesting   a routine of n nested "wenn ( x = 1 ) dann" blocks (2,000 / 8,000)
  words     one object with n/2 prefixes ("vor") and n/2 nouns ("subst")
            (4,000 / 16,000 words)
  adjs      one object with n adjectives (4,000 / 16,000)
  verbs     one command with n separable verbs, each with a particle of its
            own (4,000 / 16,000)
  shared    one command with n separable verbs sharing 8 particles (4,000 / 16,000)
and one probe for every other construct that can grow: tokens per line,
line length, texts and insertions per line, nested insertions, names in
the table, names that agree in their first 36 characters, classes,
directions, exits, grammar lines, syntax elements, statements of a routine,
conditions joined by "und"/"oder", labels, comments, joined lines, text
block entries, footnotes, UTF-8 lines, characters that Latin-1 lacks and "#dos" sections (see
PROBES).
--warnings translates with --warnings=warnings.txt and counts that file
as output too.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PEAK_MIB = 32
RATIO = 5.0  # "about 4 times", with room for noise


def lines_of(words, keyword, per_line, suffix=""):
    """Source lines "keyword 'w1' suffix 'w2' suffix ..." of at most
    per_line words each (a line holds at most 63 tokens)."""
    out = []
    for i in range(0, len(words), per_line):
        part = words[i:i + per_line]
        out.append(keyword + " " + " ".join(f"'{w}'{suffix}" for w in part))
    return out


def word(i, stem):
    """A distinct word of letters only: stem followed by i in base 26."""
    s = ""
    while True:
        s = chr(ord("a") + i % 26) + s
        i //= 26
        if i == 0:
            return stem + s


def game_nesting(n):
    src = ["aktion tief", "ausf"]
    src += ["wenn ( x = 1 ) dann"] * n
    src += ["stop"]
    src += ["ende"] * n
    src += ["endeausf"]
    return src


def game_words(n):
    half = n // 2
    src = ["obj kiste", "name 'Kiste' f"]
    src += lines_of([word(i, "v") for i in range(half)], "vor", 30)
    src += lines_of([word(i, "s") for i in range(half)], "subst", 30, " f")
    return src


def game_adjs(n):
    return ["obj kiste", "name 'Kiste' f"] + lines_of([word(i, "a") for i in range(n)], "adj", 30)


def game_verbs(n, particles=None):
    src = ["bef tun", "name 'tun'"]
    forms = []
    for i in range(n):
        p = word(i, "p") if particles is None else word(i % particles, "p")
        forms.append(f"{word(i, 'f')} {p}")
    src += lines_of(forms, "verb", 30)
    src += ["syntax dasobj", "ausf", "stop", "endeausf"]
    return src


# Probes of the sweep over every construct that can grow. Each makes a game
# whose cost should be linear in n.

def game_tokens(n):
    # lines of n words each; a line keeps only its first 63 tokens
    return ["raum r", "name 'R'"] + [" ".join(["adj"] + [word(i, "w") for i in range(n)])] * 4


def game_linelen(n):
    # physical lines of n bytes: a word and a comment, each cut at 255
    return ["raum " + "r" * n, "name 'R' ! " + "k" * n, "besch 'kurz' " + "t" * n]


def game_texts(n):
    # n lines, each full of short texts and insertions
    return ["raum r", "name 'R'"] + ["besch " + " ".join("'a[zust]b'" for _ in range(40))] * n


def game_nested(n):
    # bracket insertions nested in each other, n lines deep
    return ["raum r", "name 'R'"] + ["besch '" + "[" * 60 + "x" + "]" * 60 + "'"] * n


def game_names(n):
    return [f"zustand {word(i, 'z')}" for i in range(n)]


def game_prefix36(n):
    return [f"zustand {'p' * 36}{word(i, 'z')}" for i in range(n)]


def game_classes(n):
    src = []
    for i in range(n):
        src += [f"objklasse {word(i, 'k')}", "attr immer"]
    return src


def game_directions(n):
    return [f"richtung {word(i, 'd')} 'Fern' 'Ferne'" for i in range(n)]


def game_exits(n):
    src = ["richtung treppe 'Treppe' 'Treppe'", "raum r", "name 'R'"]
    for i in range(n):
        src.append(("n " if i % 2 else "treppe ") + word(i, "ziel"))
    return src


def game_grammar(n):
    src = ["bef tun", "name 'tun'", "verb 'tu' 'tue'"]
    src += ["syntax dasobj 'mit' demobj ( beimir )"] * n
    return src + ["ausf", "stop", "endeausf"]


def game_syntax(n):
    src = ["bef tun", "name 'tun'", "verb 'tu'"]
    src += ["syntax " + " ".join(["dasobj 'mit' demobj"] * 20)] * n
    return src + ["ausf", "stop", "endeausf"]


def game_statements(n):
    return ["aktion a", "ausf"] + ["inkr x 1"] * n + ["endeausf"]


def game_conditions(n):
    # each condition as long as a line allows, over joined lines
    src = ["aktion a", "ausf"]
    for _ in range(n):
        src += ["wenn ( x = 1 und"] + ["y = 2 oder"] * 10 + ["z = 3 ) dann", "stop", "ende"]
    return src + ["endeausf"]


def game_labels(n):
    src = ["aktion a", "ausf", "jenach x"]
    for i in range(n):
        src += [f"( {i} {i + 1} ) text 'a'", "wenn ( x = 1 ) dann", "stop", "ende"]
    return src + ["ende", "endeausf"]


def game_comments(n):
    src = ["raum r", "name 'R'"]
    for _ in range(n):
        src += ["! nur ein Kommentar", "/* ein Kommentar", "ueber zwei Zeilen */", "besch 'a' \\", "'b'"]
    return src


def game_joined(n):
    # logical lines joined from n physical lines: by backslashes, by a last
    # word "und", and by an open comment (a text would fill the pool)
    return (["raum r", "name 'R'", "adj \\"] + ["a \\"] * n + ["'b'", "adj 'a' und"] + ["und"] * n
            + ["'b'", "/*"] + ["kommentar"] * n + ["*/ attr immer"])


def game_block(n):
    return ["block 1"] + [f"{i} 'Eintrag {i} [zust]'" for i in range(1, n + 1)]


def game_footnotes(n):
    return ["fussnoten"] + [f"{i} 'Fussnote {i}'" for i in range(1, n + 1)]


def game_utf8(n):
    return ["raum höhle", "name 'Höhle – dunkel …'"] + ["besch 'Straße „groß“ ’ € ✓'"] * n


def game_replaced(n):
    # one UTF-8 line of n characters that Latin-1 lacks, and one of bytes that are no UTF-8
    return ["raum r", "name 'R' " + "✓" * n, "attr immer ! " + "\udcff" * n]


def game_dos(n):
    src = []
    for i in range(n):
        src += ["#dos", f"string s{word(i, 'x')} 'Gr\x84\xe1e'", "#iso"]
    return src


# A child forked from Python starts with Python's own pages, which its peak
# counts; GNU time reports the peak of quv alone.
GNU_TIME = "/usr/bin/time"
HAVE_GNU_TIME = os.access(GNU_TIME, os.X_OK) and subprocess.run(
    [GNU_TIME, "-f", "%M", "true"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0

PROBES = {
    "nesting": (game_nesting, 2000),
    "words": (game_words, 4000),
    "adjs": (game_adjs, 4000),
    "verbs": (game_verbs, 4000),
    "shared": (lambda n: game_verbs(n, 8), 4000),
    "tokens": (game_tokens, 4000),
    "linelen": (game_linelen, 250000),
    "texts": (game_texts, 2000),
    "nested": (game_nested, 2000),
    "names": (game_names, 20000),
    "prefix36": (game_prefix36, 20000),
    "classes": (game_classes, 10000),
    "directions": (game_directions, 10000),
    "exits": (game_exits, 20000),
    "grammar": (game_grammar, 10000),
    "syntax": (game_syntax, 10000),
    "statements": (game_statements, 20000),
    "conditions": (game_conditions, 2000),
    "labels": (game_labels, 5000),
    "comments": (game_comments, 10000),
    "joined": (game_joined, 20000),
    "block": (game_block, 20000),
    "footnotes": (game_footnotes, 20000),
    "utf8": (game_utf8, 20000),
    "dos": (game_dos, 10000),
    "replaced": (game_replaced, 250000),
}




def run_once(quv, folder, options=()):
    """Seconds and peak KiB of one translation of spiel.adv in folder."""
    peak_file = os.path.join(folder, "peak")
    run = [quv, *options, "spiel"]
    cmd = [GNU_TIME, "-f", "%M", "-o", peak_file, *run] if HAVE_GNU_TIME else run
    t0 = time.perf_counter()
    p = subprocess.Popen(cmd, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    t = time.perf_counter() - t0
    if status != 0:
        sys.exit(f"quv failed in {folder} (status {status})")
    if HAVE_GNU_TIME:
        with open(peak_file) as f:
            return t, int(f.read().split()[-1])
    return t, usage.ru_maxrss  # an upper bound: Python's pages included


def measure(quv, lines, folder, options=()):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "spiel.adv"), "wb") as f:
        text = "\r\n".join(lines) + "\r\n"
        try:
            data = text.encode("latin-1")
        except UnicodeEncodeError:  # a probe of UTF-8 sources
            data = text.encode("utf-8", "surrogateescape")
        f.write(data)
    best, peak = None, 0
    for _ in range(3):
        t, kib = run_once(quv, folder, options)
        best = t if best is None else min(best, t)
        peak = max(peak, kib)
    size = sum(os.path.getsize(os.path.join(folder, f)) for f in ("spiel.kmr", "proto.kmi"))
    src = os.path.getsize(os.path.join(folder, "spiel.adv"))
    return best, peak / 1024, size, src


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("quv", nargs="?", default=os.path.join(ROOT, "build", "quv"))
    ap.add_argument("--probe", action="append", choices=sorted(PROBES))
    ap.add_argument("--scale", type=int, default=1)
    ap.add_argument("--warnings", action="store_true",
                    help="translate with --warnings=warnings.txt, which then counts as output")
    args = ap.parse_args()
    quv = os.path.abspath(args.quv)
    if not os.access(quv, os.X_OK):
        sys.exit(f"no quv binary at {quv} (build it first)")
    ok = True
    with tempfile.TemporaryDirectory(prefix="quv-scaling.") as tmp:
        print(f"{'probe':<9}{'n':>8}{'source KB':>11}{'seconds':>10}{'peak MiB':>10}{'out KB':>10}")
        for name in args.probe or list(PROBES):
            make, n = PROBES[name]
            n *= args.scale
            rows = []
            for size in (n, 4 * n):
                folder = os.path.join(tmp, f"{name}_{size}")
                options = ["--warnings=warnings.txt"] if args.warnings else []
                t, mib, kmr, src = measure(quv, make(size), folder, options)
                if args.warnings:
                    kmr += os.path.getsize(os.path.join(folder, "warnings.txt"))
                rows.append((t, mib, kmr))
                print(f"{name:<9}{size:>8}{src / 1000:>11.1f}{t:>10.4f}{mib:>10.1f}{kmr / 1000:>10.1f}")
            (t1, m1, k1), (t4, m4, k4) = rows
            verdict = []
            # Times below a few milliseconds are start-up; only larger ones are compared.
            if t4 > 0.02:
                good = t4 / t1 <= RATIO
                ok &= good
                verdict.append(f"time x{t4 / t1:.2f} {'met' if good else 'MISSED'}")
            else:
                verdict.append(f"time x{t4 / t1:.2f} (too short to judge)")
            good = k4 / k1 <= RATIO
            ok &= good
            verdict.append(f"output x{k4 / k1:.2f} {'met' if good else 'MISSED'}")
            if args.scale == 1:
                good = max(m1, m4) < PEAK_MIB
                ok &= good
                verdict.append(f"peak {max(m1, m4):.1f} MiB {'met' if good else 'MISSED'}")
            print("  " + ", ".join(verdict))
    print("all targets met" if ok else "some targets missed")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
