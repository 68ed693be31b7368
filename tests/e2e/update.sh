#!/usr/bin/env bash
# Regenerates the expected files of every end-to-end fixture (tests/e2e,
# tests/fuzz/regressions and examples/) from the current translator. Review
# the result with git diff. A new fixture needs only its NAME.adv.
#
#   tests/e2e/update.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
cmake --build "$build" -j2 --target quv_tests >/dev/null
QUV_UPDATE=1 "$build/tests/quv_tests" --gtest_filter='*/EndToEnd.TranslatesExactly/*:Encodings.Latin1OnlyReadsUtf8AsBefore' --gtest_brief=1
git -C "$root" status --short -- tests/e2e tests/fuzz/regressions examples
