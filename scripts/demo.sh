#!/usr/bin/env bash
# Lays out a demo setup under BUILD/demo/ (a manager folder installed from the
# build, a game folder, a registry store and a home folder) and runs the
# programs there on it.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
demo=$build/demo
rm -rf "$demo"
mkdir -p "$demo"/{home,registry,game/bin,game/data/trucks,mods}

step() { printf '\n== %s\n' "$*"; }

step "Installing a manager folder into $demo/manager"
cmake --install "$build" --prefix "$demo/manager" >/dev/null
(cd "$demo/manager" && find . -maxdepth 2 | sort | sed 's/^/   /')

step "A game folder and the registry store that names both folders"
printf 'original truck texture\n' > "$demo/game/data/trucks/truck01.dds"
cat > "$demo/registry/system.reg" <<REG
WINE REGISTRY Version 2
;; All keys relative to \\\\Machine

#arch=win32

[Software\\\\QOX\\\\soft\\\\dln_skinmanager] 1700000000
"dir"="$demo/manager/"

[SOFTWARE\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\{34EE6C78-2E26-4535-B152-A1ECB3571D09}_is1] 1700000000
"InstallLocation"="$demo/game"
"DisplayName"="Dustline"
REG
sed 's/^/   /' "$demo/registry/system.reg"

export HOME=$demo/home XDG_CONFIG_HOME=$demo/home/.config XDG_DATA_HOME=$demo/home/.local/share \
       XDG_CACHE_HOME=$demo/home/.cache XDG_RUNTIME_DIR=$demo/run DLN_REGISTRY_DIR=$demo/registry
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

step "util_enlist registers two tools"
"$demo/manager/util_enlist" cfgEdit 'Config#editor' '$mmp$utils/cfgedit'
"$demo/manager/util_enlist" Notes 'Release notes' '$gp$readme.txt'
step "util_enlist refuses a bad name"
"$demo/manager/util_enlist" 2bad 'Bad tool' '/bin/true' || echo "   (exit status $?)"
step "tools.ini and tools_menu.ini"
sed 's/^/   /' "$demo/manager/tools.ini" "$demo/manager/tools_menu.ini" | tr -d '\r'

step "kit_relay hands the sample mod to the installer"
# The sample mod of examples/heavy_truck, packed as a mod author would.
examples=$(cd "$(dirname "${BASH_SOURCE[0]}")/../examples" && pwd)
"$build/bin/kit_pack" --out "$demo/mods/Heavy Truck.dlnmi" --id HeavyTruck --name 'Heavy Truck' \
    --author 'Dustline modders' --version 1.0 --comments 'A sample mod: a new truck texture and horn.' \
    "$examples/heavy_truck" | sed 's/^/   /'
printf '[Trucks]\r\nStock=truck01.dds\r\n' > "$demo/game/data/trucks.ini"
# The game folder's first state, to compare with after the mod's removal.
game_state() { (cd "$demo/game" && find . -type f -exec sha256sum {} + | sort -k2); }
first_state=$(game_state)
if [ -x "$demo/manager/kit_deploy" ]; then
    # Unattended: the confirmation, the script's question and the final
    # message answer themselves and show up below as "text -> answer".
    if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then export QT_QPA_PLATFORM=offscreen; fi
    DLN_ANSWERS=ok,yes,ok "$demo/manager/kit_relay" /i "$demo/mods/Heavy Truck.dlnmi"
    # kit_relay starts the installer without waiting for it; the demo waits.
    for _ in $(seq 1 240); do
        pgrep -f "^$demo/manager/kit_deploy" >/dev/null || break
        sleep 0.5
    done
    echo "   files the installation left in the manager folder:"
    (cd "$demo/manager" && find installed backups -type f | sort | sed 's/^/      /')
    echo "   installed/uninstalls/uninstall_HeavyTruck.mmst:"
    tr -d '\r' < "$demo/manager/installed/uninstalls/uninstall_HeavyTruck.mmst" | sed 's/^/      /'
    echo "   the game's trucks.ini now:"
    tr -d '\r' < "$demo/game/data/trucks.ini" | sed 's/^/      /'
else
    "$demo/manager/kit_relay" /i "$demo/mods/Heavy Truck.dlnmi"
    echo "   (the installer is not part of this build yet: the request waits in cashe/)"
fi

step "kit_relay hands the sample mod to the uninstaller"
record=$demo/manager/installed/configs/HeavyTruck.uncnf
if [ -x "$demo/manager/kit_revert" ] && [ -f "$record" ]; then
    # Unattended again: the question and the final message answer themselves.
    DLN_ANSWERS=yes,ok "$demo/manager/kit_relay" /u "$record"
    for _ in $(seq 1 240); do
        pgrep -f "^$demo/manager/kit_revert" >/dev/null || break
        sleep 0.5
    done
    echo "   what is left in installed/ and backups/ (the record, scripts, restore data and backups are gone):"
    left=$(cd "$demo/manager" && { find installed -type f; find backups -mindepth 1; } | sort)
    printf '%s\n' "${left:-(nothing)}" | sed 's/^/      /'
    echo "   the game folder now:"
    game_state | sed 's/^/      /'
    if [ "$(game_state)" = "$first_state" ]; then
        echo "   (every game file holds its first bytes again; the mod's own files are gone)"
    else
        echo "   the game folder differs from its first state:"
        diff <(printf '%s\n' "$first_state") <(game_state) | sed 's/^/      /' || true
    fi
else
    echo "   (the sample mod is not installed: nothing to remove)"
fi

step "kit_relay refuses a missing file"
"$demo/manager/kit_relay" /u "$demo/manager/installed/configs/none.uncnf"

step "Three sample mods installed through kit_deploy, then the manager"
if [ -x "$demo/manager/kit_deploy" ] && [ -x "$demo/manager/dln_hub" ]; then
    if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then export QT_QPA_PLATFORM=offscreen; fi
    # Two more small mods beside the sample: a new texture each.
    for mod in WinterRoads CabLights; do
        mkdir -p "$demo/mods/$mod/system" "$demo/mods/$mod/files/Data/Extra"
        printf '%s texture\n' "$mod" > "$demo/mods/$mod/files/Data/Extra/$mod.dds"
        printf "begin\n  tCopyFile(GetExtrPath + '%s', GetDLNPath + '%s');\nend.\n" \
            "Data\\Extra\\$mod.dds" "data\\$mod.dds" > "$demo/mods/$mod/system/$mod.is"
    done
    "$build/bin/kit_pack" --out "$demo/mods/Winter Roads.dlnmi" --id WinterRoads --name 'Winter roads' \
        --author 'Snowplough team' --version 2.1 --comments 'Snow on every road of the northern map.' \
        "$demo/mods/WinterRoads" >/dev/null
    "$build/bin/kit_pack" --out "$demo/mods/Cab Lights.dlnmi" --id CabLights --name 'Cab lights' \
        --author 'Night drivers' --version 0.9 --comments 'Warm light in the cab at night; stays for good.' \
        --uninstallable no "$demo/mods/CabLights" >/dev/null
    for package in "Heavy Truck" "Winter Roads" "Cab Lights"; do
        # A silent request: the sample's own question (the horn) answers yes.
        printf '[Params]\r\nfilename=%s\r\nsilent=1\r\n' "$demo/mods/$package.dlnmi" \
            > "$demo/manager/cashe/prm_demo.mip"
        DLN_ANSWERS=yes "$demo/manager/kit_deploy" prm_demo 2>&1 | sed 's/^/   /'
    done
    echo "   installed records:"
    (cd "$demo/manager/installed/configs" && ls | sed 's/^/      /')
    if [ "${QT_QPA_PLATFORM:-}" = offscreen ]; then
        shots=$demo/screenshots
        DLN_HUB_SNAPSHOTS=$shots "$demo/manager/dln_hub" | sed 's/^/   /'
        echo "   No display: the manager ran offscreen; its windows are pictured in $shots/"
    else
        echo "   Starting the manager (dln_hub); close its window to end the demo."
        "$demo/manager/dln_hub"
    fi
else
    echo "   (the manager or the installer is not part of this build)"
fi

step "Done: everything lives under $demo"
