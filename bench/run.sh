#!/usr/bin/env bash
# Times quv on large synthetic games and compares it with iconv reading the
# same files. Not a test; nothing here is run by CI.
#
#   bench/run.sh [QUV_BINARY]     (default: build/quv of this tree)
#
# Generates into a temporary folder: games of 50 MB and 100 MB, and the same
# two sizes with 100,000 declared names; plus two small games (the globals
# alone, and the globals with the 100,000 names) that measure what the name
# table itself costs. Each game is translated with "cd DIR && quv spiel",
# best wall time of 3; iconv converts the same file as a code page 850 text.
# Environment: SIZES="50 100" NAMES=100000 RUNS=3 KEEP=1 (keep the folder).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
quv=${1:-$root/build/quv}
case $quv in /*) ;; *) quv=$PWD/$quv ;; esac
[[ -x $quv ]] || { echo "no quv binary at $quv (build it first)" >&2; exit 1; }
sizes=(${SIZES:-50 100})
names=${NAMES:-100000}
runs=${RUNS:-3}

tmp=$(mktemp -d "${TMPDIR:-/tmp}/quv-bench.XXXXXX")
if [[ -z ${KEEP:-} ]]; then trap 'rm -rf "$tmp"' EXIT; else echo "games in $tmp"; fi

have_gnu_time=
if [[ -x /usr/bin/time ]] && /usr/bin/time -f %M true 2>/dev/null; then have_gnu_time=1; fi

# run_measured DIR CMD...: runs CMD in DIR with its output discarded and
# prints "SECONDS PEAK_KIB" for that one run.
run_measured() {
  local dir=$1; shift
  if [[ -n $have_gnu_time ]]; then
    local t0=$EPOCHREALTIME
    (cd "$dir" && /usr/bin/time -f %M -o "$tmp/rss" "$@" > /dev/null 2>&1) || true
    local t1=$EPOCHREALTIME
    echo "$(python3 -c "print(f'{$t1 - $t0:.4f}')") $(tail -n 1 "$tmp/rss")"
  else
    python3 - "$dir" "$@" <<'EOF'
import resource, subprocess, sys, time
t0 = time.perf_counter()
subprocess.run(sys.argv[2:], cwd=sys.argv[1], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
t = time.perf_counter() - t0
print(f"{t:.4f} {resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss}")
EOF
  fi
}

# best DIR CMD...: best time and highest peak of $runs runs, "SECONDS PEAK_KIB".
best() {
  local dir=$1; shift
  local bt= bm=0 t m
  for ((i = 0; i < runs; i++)); do
    read -r t m < <(run_measured "$dir" "$@")
    if [[ -z $bt ]] || python3 -c "import sys; sys.exit(0 if $t < $bt else 1)"; then bt=$t; fi
    (( m > bm )) && bm=$m
  done
  echo "$bt $bm"
}

# The Latin-1 bytes of "Ä", "Ü" and "ß" are box-drawing characters in code
# page 850 with no Latin-1 equivalent; without -c iconv stops at the first
# of them, so it is told to skip them and read the whole file.
iconv_cmd=(iconv -c -f CP850 -t LATIN1 spiel.adv)

gen() {  # gen NAME SIZE [--names N]
  local name=$1 size=$2; shift 2
  mkdir -p "$tmp/$name"
  python3 "$here/gen_game.py" "$size" "$tmp/$name/spiel.adv" "$@" 2>/dev/null
}

echo "quv: $quv"
echo "generating games ..."
gen base 0
gen names_base 0 --names "$names"
for s in "${sizes[@]}"; do
  gen "plain_$s" "$s"
  gen "names_$s" "$s" --names "$names"
done

declare -A secs rss isecs mb
measure() {
  local name=$1
  local bytes; bytes=$(stat -c %s "$tmp/$name/spiel.adv")
  mb[$name]=$(python3 -c "print(f'{$bytes / 1e6:.1f}')")
  read -r secs[$name] rss[$name] < <(best "$tmp/$name" "$quv" spiel)
  read -r isecs[$name] _ < <(best "$tmp/$name" "${iconv_cmd[@]}")
}

echo "translating (best of $runs) ..."
measure base
measure names_base
for s in "${sizes[@]}"; do measure "plain_$s"; measure "names_$s"; done

python3 - "$names" "${sizes[@]}" <<EOF
import sys
names = int(sys.argv[1]); sizes = sys.argv[2:]
secs = {$(for k in "${!secs[@]}"; do printf "'%s': %s, " "$k" "${secs[$k]}"; done)}
isecs = {$(for k in "${!isecs[@]}"; do printf "'%s': %s, " "$k" "${isecs[$k]}"; done)}
rss = {$(for k in "${!rss[@]}"; do printf "'%s': %s, " "$k" "${rss[$k]}"; done)}
mb = {$(for k in "${!mb[@]}"; do printf "'%s': %s, " "$k" "${mb[$k]}"; done)}
table_mib = max(0.0, (rss['names_base'] - rss['base']) / 1024)
print()
print(f"{'game':<14}{'MB':>7}{'quv s':>9}{'quv MB/s':>10}{'iconv s':>9}{'iconv MB/s':>12}{'ratio':>7}{'peak MiB':>10}")
ok = True
for kind in ('plain', 'names'):
    for s in sizes:
        k = f"{kind}_{s}"
        q = mb[k] / secs[k]; i = mb[k] / isecs[k]
        print(f"{k:<14}{mb[k]:>7.1f}{secs[k]:>9.3f}{q:>10.1f}{isecs[k]:>9.3f}{i:>12.1f}{q / i:>7.2f}{rss[k] / 1024:>10.1f}")
print()
print(f"name table of {names} names: about {table_mib:.1f} MiB (globals alone {rss['base'] / 1024:.1f} MiB peak, with the names {rss['names_base'] / 1024:.1f} MiB)")
print("targets: quv MB/s >= iconv MB/s and >= 150; peak < 32 MiB beyond the name table; time(100 MB) / time(50 MB) <= 2.2")
for kind in ('plain', 'names'):
    verdicts = []
    for s in sizes:
        k = f"{kind}_{s}"
        q = mb[k] / secs[k]; i = mb[k] / isecs[k]
        beyond = rss[k] / 1024 - (table_mib if kind == 'names' else 0)
        speed = q >= i and q >= 150
        mem = beyond < 32
        ok = ok and speed and mem
        verdicts.append(f"{k}: speed {'met' if speed else 'MISSED'} ({q:.0f} vs {i:.0f} MB/s), "
                        f"memory {'met' if mem else 'MISSED'} ({beyond:.1f} MiB beyond the table)")
    if len(sizes) >= 2:
        lo, hi = f"{kind}_{sizes[0]}", f"{kind}_{sizes[-1]}"
        ratio = secs[hi] / secs[lo]
        size_ratio = mb[hi] / mb[lo]
        lin = ratio <= 2.2 * size_ratio / 2
        ok = ok and lin
        verdicts.append(f"{kind}: time ratio {sizes[-1]} / {sizes[0]} MB = {ratio:.2f} "
                        f"({'met' if lin else 'MISSED'})")
    for v in verdicts:
        print("  " + v)
print("all targets met" if ok else "some targets missed")
EOF
