#!/usr/bin/env bash
# Collects the seed corpus of the fuzzer into DIR: the K.O.B. games of the
# end-to-end tests and of the examples (whatever of them exist), the
# handwritten seeds and the saved regressions.
#
#   tests/fuzz/make_corpus.sh DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:?usage: make_corpus.sh DIR}
mkdir -p "$out"
shopt -s nullglob
n=0
for f in "$root"/tests/e2e/*.adv "$root"/tests/e2e/encodings/*.adv "$root"/examples/*.adv "$here"/seeds/* "$here"/regressions/*.adv; do
  [[ -f $f ]] || continue
  rel=${f#"$root"/}
  cp "$f" "$out/${rel//\//_}"
  n=$((n + 1))
done
echo "corpus: $n seed files in $out"
