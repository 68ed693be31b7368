#!/usr/bin/env bash
# Times quv on large synthetic games of several shapes and compares it with
# iconv reading the same files, side by side in one run. Not a test; nothing
# here is run by CI.
#
#   bench/run.sh [QUV_BINARY]     (default: build/quv of this tree)
#
# Generates into a temporary folder, with bench/gen_game.py:
#   spiel       today's mix, at every size of SIZES (linearity);
#   names       the same with NAMES declared names, at every size of SIZES;
#   texte, code, kommentare, dos
#               one game of SIZE MB of each of these shapes;
# and two small games (the globals alone, and the globals with the names)
# that measure what the name table itself costs.
# Each game is translated with "cd DIR && quv spiel" and converted with
# "iconv -c -f CP850 -t LATIN1 spiel.adv" to /dev/null, RUNS times each in
# turn; the medians are compared.
# Environment: SIZES="50 100" SIZE=50 NAMES=100000 RUNS=5 SHAPES="texte code
# kommentare dos" KEEP=1 (keep the folder) PIN=3 (run both on processor 3,
# through taskset, and quv line after line with -j 1; PIN=2,3 on two
# processors, quv with a thread for each).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
quv=${1:-$root/build/quv}
case $quv in /*) ;; *) quv=$PWD/$quv ;; esac
[[ -x $quv ]] || { echo "no quv binary at $quv (build it first)" >&2; exit 1; }
sizes=(${SIZES:-50 100})
size=${SIZE:-50}
shapes=(${SHAPES:-texte code kommentare dos})
names=${NAMES:-100000}
runs=${RUNS:-5}

tmp=$(mktemp -d "${TMPDIR:-/tmp}/quv-bench.XXXXXX")
if [[ -z ${KEEP:-} ]]; then trap 'rm -rf "$tmp"' EXIT; else echo "games in $tmp"; fi

gen() {  # gen NAME SIZE [gen_game.py options]
  local name=$1 mb=$2; shift 2
  mkdir -p "$tmp/$name"
  python3 "$here/gen_game.py" "$mb" "$tmp/$name/spiel.adv" "$@" 2>/dev/null
}

echo "quv: $quv"
echo "generating games ..."
games=()
gen base 0
gen names_base 0 --names "$names"
for s in "${sizes[@]}"; do
  gen "spiel_$s" "$s"; games+=("spiel_$s")
done
for s in "${sizes[@]}"; do
  gen "names_$s" "$s" --names "$names"; games+=("names_$s")
done
for shape in "${shapes[@]}"; do
  gen "${shape}_$size" "$size" --shape "$shape"; games+=("${shape}_$size")
done

echo "--map and --report on the 1 MB game (best of $runs) ..."
RUNS=$runs "$here/report.sh" "$quv"

echo "translating and converting ($runs runs each, in turn) ..."
python3 "$here/compare.py" --quv "$quv" --dir "$tmp" --runs "$runs" --names "$names" --pin "${PIN:-}" \
  --sizes "${sizes[@]}" --games base names_base "${games[@]}"
