#!/usr/bin/env bash
# Registry lookups in a 20 MB Wine-style system.reg: the first lookup after
# the file changed (read and parse) against the later ones, through the store
# and through a prefix's one-file reader (goal: well under a millisecond).
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
tool="$build/bin/bench_registry"
[ -x "$tool" ] || { echo "   bench_registry is not built in $build"; exit 1; }
json=$("$tool" --benchmark_format=json --benchmark_repetitions="${DLN_BENCH_ROUNDS:-5}" \
    --benchmark_report_aggregates_only=true 2>/dev/null)
python3 - "$json" <<'PY'
import json, sys
results = {b["run_name"].split("/")[0]: b for b in json.loads(sys.argv[1])["benchmarks"] if b.get("aggregate_name") == "median"}
def ms(name):
    b = results[name]
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    return b["real_time"] * scale
first, later, prefix = ms("FirstLookup"), ms("LaterLookup"), ms("LaterPrefixLookup")
size = results["FirstLookup"].get("megabytes", 20)
print(f"   registry of {size:.1f} MB, first lookup (read and parse): {first:.1f} ms")
print(f"   later lookups: store {later * 1000:.1f} us, prefix reader {prefix * 1000:.1f} us"
      f" ({first / later:.0f} times faster than the first; goal: well under 1 ms)")
PY
