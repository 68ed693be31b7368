#!/usr/bin/env python3
"""Times quv on sources where the guesses of the pieces fail, against -j 1.

Usage:  guesses.py [QUV_BINARY] [--mb MB] [--runs N] [--jobs J ...]

Writes, into a temporary folder, sources of about MB megabytes (default 20)
on which the translation in pieces guesses wrong or holds much:
  ausf      a routine whose "ausf" no "endeausf" closes, its lines like
            declaration heads ("raum", "obj x")
  cr        rooms and objects with lines ended by a CR alone
  texte     a text over every cut: each "besch" text runs on a line that
            begins with "raum"
  breit     a routine nested to 70 levels, written about 100 times as wide
            as it is read (one MB of it; MB/20 of the others)
  spiele    generated games (bench/gen_game.py, 0.6 MB each, seeds 1, 2 ...)
            one after the other, each with its own names
and translates each with -j 1 and with each -j of --jobs (default: the
program's own), RUNS times in turn (default 5). Prints the median wall time,
the ratio to -j 1 and the peak memory (the largest of the runs), and checks
that every run wrote the files of -j 1.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import compare  # noqa: E402  (run_once: the peak memory through GNU time)
ROOMS = "raum halle\nname 'Die Halle'\nbesch 'Hoch.'\nn kueche\n\nobj kiste\nname 'Kiste' f\nort halle\n\n"


def repeated(head, part, size):
    n = max(0, (size - len(head) + len(part) - 1) // len(part))
    return head + part * n


def sources(mb, folder):
    size = int(mb * 1_000_000)
    nested = "aktion x\nausf\n" + "wenn ( hell ) dann\n" * 70
    nested = repeated(nested, "sei z 5\n", max(size // 20, 300_000)) + "ende\n" * 70 + "endeausf\n\n" + ROOMS
    games = []
    total, seed = 0, 1
    while total < size:
        path = os.path.join(folder, "g.adv")
        subprocess.run([sys.executable, os.path.join(HERE, "gen_game.py"), "0.6", path, "--seed", str(seed)],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(path, "rb") as f:
            games.append(f.read())
        total += len(games[-1])
        seed += 1
    return {
        "ausf": repeated("aktion x\nausf\n", "sei zahl 5\nraum\nobj x\ntext 'Hallo'\n", size).encode(),
        "cr": repeated("", ROOMS, size).replace("\n", "\r").encode(),
        "texte": repeated("", "obj brief\nname 'Brief' m\nbesch 'Es steht\nraum darin'\n\n", size).encode(),
        "breit": nested.encode(),
        "spiele": b"".join(games),
    }


def run(quv, folder, jobs):
    """Wall time, peak memory (KiB) and what one translation of spiel.adv wrote."""
    args = [quv] + ([] if jobs is None else ["-j", str(jobs)]) + ["spiel"]
    wall, _, peak = compare.run_once(args, folder)
    with open(os.path.join(folder, "spiel.kmr"), "rb") as f:
        main = f.read()
    with open(os.path.join(folder, "proto.kmi"), "rb") as f:
        proto = f.read()
    return wall, peak, (hash(main), hash(proto))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("quv", nargs="?", default=os.path.join(os.path.dirname(HERE), "build", "quv"))
    ap.add_argument("--mb", type=float, default=20)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--jobs", type=int, nargs="*", default=[None])
    a = ap.parse_args()
    quv = os.path.abspath(a.quv)
    folder = tempfile.mkdtemp(prefix="quv-guesses.")
    try:
        print(f"{'source':8} {'MB':>6} {'-j':>8} {'seconds':>8} {'ratio':>6} {'peak MiB':>9}")
        for name, data in sources(a.mb, folder).items():
            with open(os.path.join(folder, "spiel.adv"), "wb") as f:
                f.write(data)
            settings = [1] + a.jobs
            times = {j: [] for j in settings}
            peaks = {j: 0 for j in settings}
            outcome = {}
            for _ in range(a.runs):
                for j in settings:
                    wall, peak, out = run(quv, folder, j)
                    times[j].append(wall)
                    peaks[j] = max(peaks[j], peak)
                    outcome.setdefault(j, out)
                    if out != outcome[1]:
                        print(f"{name}: -j {j} wrote other files than -j 1", file=sys.stderr)
                        sys.exit(1)
            base = sorted(times[1])[len(times[1]) // 2]
            for j in settings:
                t = sorted(times[j])[len(times[j]) // 2]
                label = "default" if j is None else str(j)
                print(f"{name:8} {len(data) / 1e6:6.1f} {label:>8} {t:8.3f} {t / base:6.2f} {peaks[j] / 1024:9.1f}")
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
