#!/usr/bin/env bash
# Fuzzes the script engine: scripts/fuzz-pascal.sh ROOT_BUILD_DIR SECONDS
# Builds the libFuzzer target with clang in ROOT_BUILD_DIR-fuzz (only the
# engine, Format and the target) and runs it for SECONDS on a corpus seeded
# from the conformance scripts. Crashes are left in that folder as crash-*.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: fuzz-pascal.sh ROOT_BUILD_DIR SECONDS}
seconds=${2:-60}
fuzz_build=$(realpath -m "${build%/}-fuzz") # absolute: the run below changes folder

. "$root/scripts/fuzz_build.sh"
fuzz_configure "$root" "$fuzz_build"
cmake --build "$fuzz_build" --target fuzz_pascal -j2

corpus="$fuzz_build/fuzz-pascal-corpus"
mkdir -p "$corpus"
cp "$root"/tests/pascal/corpus/*.pas "$corpus"/ 2>/dev/null || true
cd "$fuzz_build"
exec "$fuzz_build/bin/fuzz_pascal" "$corpus" -max_total_time="$seconds" -max_len=8192 \
    -timeout=20 -rss_limit_mb=2048 -print_final_stats=1
