#!/usr/bin/env bash
# Fuzzes the readers of outside files: scripts/fuzz-readers.sh ROOT_BUILD_DIR SECONDS [READER...]
# READER: registry ini records version requests tool_lists language format
# (all when none is named). Builds the libFuzzer targets with clang in
# ROOT_BUILD_DIR-fuzz (the folder fuzz-pascal.sh uses) and runs each for
# SECONDS, one after the other, on a corpus seeded from fuzz/<reader>/corpus
# with the dictionary fuzz/<reader>/<reader>.dict. Crashes are left in that
# folder as <reader>-crash-*; the run fails when any reader failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: fuzz-readers.sh ROOT_BUILD_DIR SECONDS [READER...]}
seconds=${2:-60}
shift 2 || shift $#
readers=("$@")
[ ${#readers[@]} -gt 0 ] || readers=(registry ini records version requests tool_lists language format)
fuzz_build=$(realpath -m "${build%/}-fuzz")

. "$root/scripts/fuzz_build.sh"
fuzz_configure "$root" "$fuzz_build"
targets=()
for reader in "${readers[@]}"; do
    [ -f "$root/fuzz/$reader/fuzz_$reader.cpp" ] || { echo "unknown reader: $reader" >&2; exit 2; }
    targets+=("fuzz_$reader")
done
cmake --build "$fuzz_build" --target "${targets[@]}" -j2

# The longest input worth trying: a little above the largest seed of each format.
max_len() {
    case $1 in
        language|registry) echo 16384 ;;
        format|requests) echo 1024 ;;
        *) echo 4096 ;;
    esac
}

status=0
for reader in "${readers[@]}"; do
    corpus="$fuzz_build/fuzz-$reader-corpus"
    mkdir -p "$corpus"
    cp "$root/fuzz/$reader/corpus/"* "$corpus"/ 2>/dev/null || true
    echo "== fuzz_$reader for $seconds s"
    (cd "$fuzz_build" && "$fuzz_build/bin/fuzz_$reader" "$corpus" \
        -dict="$root/fuzz/$reader/$reader.dict" -max_total_time="$seconds" \
        -max_len="$(max_len "$reader")" -timeout=20 -rss_limit_mb=2048 \
        -artifact_prefix="$fuzz_build/$reader-" -print_final_stats=1) || status=1
done
exit $status
