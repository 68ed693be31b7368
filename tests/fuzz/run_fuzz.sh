#!/usr/bin/env bash
# Builds the fuzzer in build-fuzz with clang and runs it for SECONDS on the
# seed corpus. Exits non-zero when it finds a crash, a hang (10 s for one
# input) or a sanitizer report; the input is then in build-fuzz/artifacts/.
#
#   tests/fuzz/run_fuzz.sh SECONDS
set -euo pipefail
seconds=${1:?usage: run_fuzz.sh SECONDS}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$root/build-fuzz

if ! command -v clang++ >/dev/null 2>&1; then
  echo "run_fuzz.sh: no clang++, fuzzing skipped"
  exit 0
fi
jobs=$(nproc 2>/dev/null || echo 2)
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DQUV_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target quv_fuzz -j"$jobs"

# The working corpus grows from run to run; the seeds are read afresh.
mkdir -p "$build/corpus" "$build/artifacts"
rm -rf "$build/seeds"
"$here/make_corpus.sh" "$build/seeds"

# Saved regressions must all pass before new inputs are searched for.
shopt -s nullglob
regressions=("$here"/regressions/*.adv)
if ((${#regressions[@]})); then
  "$build/quv_fuzz" -timeout=10 -rss_limit_mb=2048 "${regressions[@]}"
fi

"$build/quv_fuzz" "$build/corpus" "$build/seeds" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
  -dict="$here/kob.dict" -artifact_prefix="$build/artifacts/" -print_final_stats=1
