#!/usr/bin/env bash
# Installs a package of about 2,000 files and 200 MB silently through the real
# kit_deploy, and in the same run extracts the same package with the 7z
# command and copies its files/ with cp -r into an empty game folder. Prints
# the ratio of the two times, kit_deploy's two fixed one-second ticks left out.
# Goal: at most 1.1.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
for program in kit_deploy kit_pack; do
    [ -x "$build/bin/$program" ] || { echo "   $program is not built in $build"; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/dln-bench-installer.XXXXXX")
echo WORK=$work
mkdir -p "$work"/{home/.config,home/.local/share,home/.cache,run,registry,game,peer_game} \
         "$work"/manager/{cashe,installed/configs,installed/uninstalls,installed/rbackups,backups} \
         "$work"/mod/system
chmod 700 "$work/run"
cp "$build/bin/kit_deploy" "$work/manager/"
cp -r "$(dirname "$0")/../../data/languages" "$work/manager/"

# The payload: 20 folders of 100 files of 100 KiB that do not compress, like textures.
python3 - "$work/mod/files/Data" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(7)
for i in range(20):
    os.makedirs(f"{root}/Set{i}", exist_ok=True)
    for j in range(100):
        with open(f"{root}/Set{i}/f{j}.dds", "wb") as f:
            f.write(rng.randbytes(100 * 1024))
PY
cat > "$work/mod/system/BenchMod.is" <<'PAS'
var i, j: Integer; D, N: string;
begin
  for i := 0 to 19 do begin
    D := 'Data\Set' + IntToStr(i) + '\';
    tCreateDir(GetDLNPath + D);
    for j := 0 to 99 do begin
      N := D + 'f' + IntToStr(j) + '.dds';
      tCopyFileEx(GetExtrPath + N, GetDLNPath + N, [pcfOverwrite]);
    end;
  end;
end.
PAS
"$build/bin/kit_pack" --out "$work/bench.dlnmi" --id BenchMod --name 'Bench Mod' --version 1.0 \
    "$work/mod" >/dev/null
rm -rf "$work/mod"

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share \
       XDG_CACHE_HOME=$work/home/.cache XDG_RUNTIME_DIR=$work/run DLN_REGISTRY_DIR=$work/registry \
       QT_QPA_PLATFORM=offscreen DLN_ANSWERS=
cat > "$work/registry/system.reg" <<REG
WINE REGISTRY Version 2
;; All keys relative to \\\\Machine

#arch=win32

[Software\\\\QOX\\\\soft\\\\dln_skinmanager] 1700000000
"dir"="$work/manager/"

[SOFTWARE\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\{34EE6C78-2E26-4535-B152-A1ECB3571D09}_is1] 1700000000
"InstallLocation"="$work/game/"
REG

# The password is a build setting: read from the build's cache, handed to 7z on
# its standard input, never shown.
password=$(sed -n 's/^DLN_PACKAGE_PASSWORD:[A-Z]*=//p' "$build/CMakeCache.txt")

now() { date +%s.%N; }
peer() {
    rm -rf "$work/peer" "$work/peer_game" && mkdir -p "$work/peer_game"
    local start end
    start=$(now)
    printf '%s\n' "$password" | 7z x -y -o"$work/peer" "$work/bench.dlnmi" >/dev/null
    cp -r "$work/peer/files/." "$work/peer_game/"
    end=$(now)
    echo "$end - $start" | bc -l
}

peer >/dev/null # warms the page cache for both sides
peer_first=$(peer)
printf '[Params]\r\nfilename=%s\r\nsilent=1\r\n' "$work/bench.dlnmi" > "$work/manager/cashe/prm_bench.mip"
start=$(now)
$PROF "$work/manager/kit_deploy" prm_bench 2>"$work/deploy.err"
end=$(now)
deploy=$(echo "$end - $start - 2" | bc -l)
peer_second=$(peer)
peer_time=$(echo "($peer_first + $peer_second) / 2" | bc -l)

[ -f "$work/manager/installed/configs/BenchMod.uncnf" ] || {
    echo "   kit_deploy did not install the package:"; sed 's/^/   /' "$work/deploy.err"; exit 1; }
files=$(find "$work/game/Data" -type f | wc -l)
[ "$files" -eq 2000 ] || { echo "   kit_deploy installed $files files, not 2000"; exit 1; }
diff -r "$work/game/Data" "$work/peer_game/Data" >/dev/null || { echo "   the installed files differ"; exit 1; }

ratio=$(echo "$deploy / $peer_time" | bc -l)
printf '   install 2000 files / 200 MB: kit_deploy %.2f s (two ticks left out), 7z x + cp -r %.2f s\n' \
    "$deploy" "$peer_time"
printf '   ratio %.2f (goal: at most 1.10)\n' "$ratio"
