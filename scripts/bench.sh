#!/usr/bin/env bash
# Runs every benchmark suite (bench/<area>/run.sh BUILD_DIR); each prints its
# results as ratios against a peer measured in the same run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?build folder}
shift || true
status=0
for suite in "$root"/bench/*/run.sh; do
    [ -x "$suite" ] || continue
    area=$(basename "$(dirname "$suite")")
    if [ $# -gt 0 ] && [[ " $* " != *" $area "* ]]; then continue; fi
    echo "== $area"
    "$suite" "$build" || status=1
done
exit $status
