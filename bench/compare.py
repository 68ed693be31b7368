#!/usr/bin/env python3
"""Times quv and iconv on the games that bench/run.sh generated, in turn.

For each game folder DIR/NAME (holding spiel.adv), runs "quv spiel" and
"iconv -c -f CP850 -t LATIN1 spiel.adv" alternately, RUNS times each, both
with their output to /dev/null (quv's files go to DIR/NAME), and prints the
median wall times, the rates, their ratio, quv's peak memory and its median
CPU time; then checks the targets: ratio >= 1.0 on every game, peak memory
below 32 MiB beyond the name table, and time linear in the size of the source
(judged on the CPU time).

The Latin-1 bytes of "Ä", "Ü" and "ß" are box-drawing characters in code
page 850 with no Latin-1 equivalent; without -c iconv stops at the first of
them, so it is told to skip them and read the whole file.
"""

import argparse
import os
import statistics
import subprocess
import time


# The peak that the kernel reports for a child counts what the process that
# forked it had; GNU time, a small program, forks quv instead of Python.
GNU_TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None


def run_once(cmd, cwd):
    """Wall seconds, CPU seconds and peak resident KiB of one run of cmd in cwd."""
    rss_file = os.path.join(cwd, ".peak")
    if GNU_TIME:
        cmd = [GNU_TIME, "-f", "%U %S %M", "-o", rss_file] + cmd
    t0 = time.perf_counter()
    p = subprocess.Popen(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, _, usage = os.wait4(p.pid, 0)
    t = time.perf_counter() - t0
    if GNU_TIME:
        with open(rss_file) as f:
            user, system, peak = f.read().split()[-3:]
        return t, float(user) + float(system), int(peak)
    return t, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def measure(quv, folder, runs, pin, line_after_line=False):
    # On a shared machine both run on the processors asked for; quv then
    # takes as many threads as it is given processors, and on a single one
    # translates line after line.
    lead = ["taskset", "-c", pin] if pin else []
    iconv = lead + ["iconv", "-c", "-f", "CP850", "-t", "LATIN1", "spiel.adv"]
    one = pin and "," not in pin and "-" not in pin
    quv_cmd = lead + [quv] + (["-j", "1"] if one or line_after_line else []) + ["spiel"]
    run_once(quv_cmd, folder)  # warm the page cache and the files
    run_once(iconv, folder)
    q, qcpu, i, peak = [], [], [], 0
    for _ in range(runs):
        t, cpu, m = run_once(quv_cmd, folder)
        q.append(t)
        qcpu.append(cpu)
        peak = max(peak, m)
        i.append(run_once(iconv, folder)[0])
    return statistics.median(q), statistics.median(i), peak, statistics.median(qcpu)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--quv", required=True)
    ap.add_argument("--dir", required=True)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--names", type=int, default=100000)
    ap.add_argument("--sizes", nargs="*", default=[])
    ap.add_argument("--games", nargs="+", required=True)
    ap.add_argument("--pin", default="", help="processor list for taskset, e.g. 3")
    a = ap.parse_args()

    res = {}
    for g in a.games:
        folder = os.path.join(a.dir, g)
        mb = os.path.getsize(os.path.join(folder, "spiel.adv")) / 1e6
        # The name table is measured line after line, without what
        # translating in pieces holds besides it.
        res[g] = (mb,) + measure(a.quv, folder, a.runs, a.pin, g in ("base", "names_base"))

    table_mib = max(0.0, (res["names_base"][3] - res["base"][3]) / 1024)
    print()
    print(f"{'game':<16}{'MB':>7}{'quv s':>9}{'quv MB/s':>10}{'iconv s':>9}{'iconv MB/s':>12}"
          f"{'ratio':>7}{'peak MiB':>10}{'quv cpu s':>11}")
    shown = [g for g in a.games if g not in ("base", "names_base")]
    for g in shown:
        mb, q, i, peak, cpu = res[g]
        print(f"{g:<16}{mb:>7.1f}{q:>9.3f}{mb / q:>10.1f}{i:>9.3f}{mb / i:>12.1f}{i / q:>7.2f}"
              f"{peak / 1024:>10.1f}{cpu:>11.3f}")
    print()
    print(f"name table of {a.names} names: about {table_mib:.1f} MiB (globals alone "
          f"{res['base'][3] / 1024:.1f} MiB peak, with the names {res['names_base'][3] / 1024:.1f} MiB)")
    print("targets: ratio (quv's rate / iconv's) >= 1.0; peak < 32 MiB beyond the name table; "
          "time(100 MB) / time(50 MB) <= 2.2")

    below, heavy = [], []
    for g in shown:
        mb, q, i, peak, _ = res[g]
        beyond = peak / 1024 - (table_mib if g.startswith("names_") else 0)
        if i / q < 1.0:
            below.append(f"{g} {i / q:.2f}")
        if beyond >= 32:
            heavy.append(f"{g} {beyond:.1f} MiB")
    ok = not below and not heavy
    print(f"  speed: {'met on every game' if not below else 'MISSED on ' + ', '.join(below)}")
    print(f"  memory: {'met' if not heavy else 'MISSED on ' + ', '.join(heavy)}"
          f" (largest peak {max(res[g][3] for g in shown) / 1024:.1f} MiB)")
    for kind in ("spiel", "names"):
        if len(a.sizes) < 2:
            break
        # Judged on the CPU time, which the load of a shared machine
        # disturbs far less than the wall time (shown beside it).
        lo, hi = f"{kind}_{a.sizes[0]}", f"{kind}_{a.sizes[-1]}"
        ratio = res[hi][4] / res[lo][4]
        wall = res[hi][1] / res[lo][1]
        allowed = 2.2 * (res[hi][0] / res[lo][0]) / 2
        lin = ratio <= allowed
        ok = ok and lin
        print(f"  linearity, {kind}: CPU time {a.sizes[-1]} MB / {a.sizes[0]} MB = {ratio:.2f} "
              f"({'met' if lin else 'MISSED'}, at most {allowed:.2f}; wall time {wall:.2f})")
    print("all targets met" if ok else "some targets missed")


if __name__ == "__main__":
    main()
