#!/usr/bin/env bash
# The installed-mod list: RefreshModList over 10,000 records against the bare
# reading of the same files in the same run (goal: at most 3 times), and a
# search over 10,000 rows against one frame (16.7 ms; goal: well under).
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
tool="$build/bin/bench_manager"
[ -x "$tool" ] || { echo "   bench_manager is not built in $build"; exit 1; }
json=$("$tool" --benchmark_format=json --benchmark_repetitions="${DLN_BENCH_ROUNDS:-5}" \
    --benchmark_report_aggregates_only=true 2>/dev/null)
python3 - "$json" <<'PY'
import json, sys
results = {b["run_name"]: b for b in json.loads(sys.argv[1])["benchmarks"] if b.get("aggregate_name") == "median"}
def ms(name):
    b = results[name]
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    return b["real_time"] * scale
refresh, bare, find = ms("RefreshModList"), ms("BareRead"), ms("FindMod10000Rows")
print(f"   RefreshModList, 10,000 records: {refresh:.1f} ms; bare read of the files: {bare:.1f} ms")
print(f"   ratio {refresh / bare:.2f} (goal: at most 3.00)")
print(f"   search over 10,000 rows: {find * 1000:.0f} us, {find / 16.7 * 100:.2f} % of a 60 Hz frame")
PY
