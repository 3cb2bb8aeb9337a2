#!/usr/bin/env bash
# Script engine benchmarks: bench/pascal/run.sh BUILD_DIR
# Runs each CPU-bound script with kit_script and the same algorithm in Lua 5.4
# in the same run; prints name, our time, Lua's time and the speed ratio
# (Lua time / our time: above 1 means we are faster). Each side is timed as
# the best of three whole-process runs; both print the same results, which
# are compared first. Then the compile time of a 10,000-line script.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: run.sh BUILD_DIR}
ks="$build/bin/kit_script"
lua=$(command -v lua5.4 || true)
[ -x "$ks" ] || { echo "missing $ks" >&2; exit 1; }
[ -n "$lua" ] || { echo "lua5.4 is not installed" >&2; exit 1; }

best_of_three() { # command... ; prints seconds
    local best=""
    for _ in 1 2 3; do
        local t0 t1
        t0=$(date +%s%N)
        "$@" >/dev/null
        t1=$(date +%s%N)
        local ms=$(( (t1 - t0) / 1000000 ))
        if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
    done
    echo "$best"
}

status=0
printf '%-12s %10s %10s %8s\n' benchmark "ours(ms)" "lua(ms)" "lua/ours"
for script in int_calls strings sorting; do
    ours_out=$("$ks" run "$here/scripts/$script.pas")
    lua_out=$("$lua" "$here/scripts/$script.lua")
    if [ "$ours_out" != "$lua_out" ]; then
        echo "$script: results differ: ours [$ours_out] lua [$lua_out]" >&2
        status=1
        continue
    fi
    ours=$(best_of_three "$ks" run "$here/scripts/$script.pas")
    theirs=$(best_of_three "$lua" "$here/scripts/$script.lua")
    ratio=$(awk -v a="$theirs" -v b="$ours" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    printf '%-12s %10s %10s %8s\n' "$script" "$ours" "$theirs" "$ratio"
done
if [ -x "$build/bin/pascal_compile_bench" ]; then
    read -r lines ms < <("$build/bin/pascal_compile_bench")
    printf '%-12s %10s %10s %8s\n' "compile" "$ms" "-" "-"
    echo "(compile: $lines lines, best of 7)"
fi
exit $status
