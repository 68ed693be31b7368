#!/usr/bin/env bash
# Regenerates the expected files of every end-to-end fixture (tests/e2e and
# examples/) from the current translator. Review the result with git diff.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
cmake --build "$build" -j2 --target quv_tests >/dev/null
QUV_UPDATE=1 "$build/tests/quv_tests" --gtest_filter='EndToEnd.FixturesTranslateExactly'
git -C "$root" status --short -- tests/e2e examples
