#!/usr/bin/env bash
# The cost of --map and --report on the 1 MB game of gen_game.py: time
# (best of RUNS) and peak memory of a plain run line after line, of --map
# and of --report, and the sizes of the maps and the page.
#
#   bench/report.sh [build/quv]     RUNS=5 by default
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
quv=$(realpath "${1:-$here/../build/quv}")
runs=${RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 "$here/gen_game.py" 1 spiel.adv >/dev/null 2>&1
best() {  # label, arguments: the best wall time and the peak memory of that run
  local label=$1 best="" mem=""
  shift
  for _ in $(seq "$runs"); do
    /usr/bin/time -o "$work/time" -f "%e %M" "$quv" "$@" >/dev/null 2>&1
    local out t m
    out=$(tail -1 "$work/time")
    t=${out% *} m=${out#* }
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t mem=$m; fi
  done
  printf '%-10s %6s s  %7.1f MiB\n' "$label" "$best" "$(awk "BEGIN{print $mem/1024}")"
}
echo "game: $(wc -c < spiel.adv) bytes, $(wc -l < spiel.adv) lines"
best plain -j 1 spiel
best --map --map spiel
best --report --report=spiel.html spiel
echo "spiel.kmr: $(wc -l < spiel.kmr) lines; spiel.kmr.map: $(wc -c < spiel.kmr.map) bytes; page: $(wc -c < spiel.html) bytes"
