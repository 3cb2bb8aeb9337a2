#!/usr/bin/env bash
# Extraction of the same packages by our reader and by the 7z command, in one
# run: one line per benchmark with both times (median), their ratio and the
# peak memory of each. The packages are made once and kept in the build folder.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
tool="$build/bin/bench_archive"
data="$build/bench-data/archive"
rounds=${DLN_BENCH_ROUNDS:-5}
mkdir -p "$data"

make_package() { # name, megabytes
    local name=$1 mb=$2
    if [ ! -f "$data/$name.7z" ]; then
        echo "   (making the $mb MB package $name once; packing takes a while)" >&2
        rm -rf "$data/$name.tree"
        "$tool" make-tree "$data/$name.tree" "$mb" >/dev/null
        "$tool" pack "$data/$name.tree" "$data/$name.7z"
        rm -rf "$data/$name.tree"
    fi
}

make_package large 320
make_package small 20
"$tool" compare extract_large_package "$data/large.7z" "$data" "$rounds"
"$tool" compare extract_small_package "$data/small.7z" "$data" "$rounds"
