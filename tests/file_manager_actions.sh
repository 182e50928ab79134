#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Pairsweep developers
# Installs the build into a prefix whose name needs quoting everywhere, puts
# a stand-in that records its arguments in place of the program, and runs
# each file manager's "Sweep RAW+JPEG pairs here" as that file manager would,
# with a PATH that lacks the prefix: GNOME Files' script with the items it
# hands over, the desktop-entry actions (Dolphin, PCManFM, Caja) through GIO's
# own launcher, and Nemo's command line split as Nemo splits it.
# Usage: file_manager_actions.sh BUILD_DIR SCRATCH_DIR
set -euo pipefail
build=$1
out=$2

if ! command -v gio >/dev/null; then
    echo "needs gio (libglib2.0-bin; scripts/deps test installs it)" >&2
    exit 1
fi

rm -rf "$out"
mkdir -p "$out"
prefix="$out/it's \"a\" \$HOME ü"
cmake --install "$build" --prefix "$prefix" >/dev/null
share=$prefix/share
record=$out/record
# The stand-in writes each argument followed by a NUL, whole or not at all:
# GIO's launcher does not wait for the program it starts.
cat >"$prefix/bin/pairsweep" <<STANDIN
#!/bin/sh
printf '%s\\0' "\$@" >'$record.part' && mv '$record.part' '$record'
STANDIN
chmod +x "$prefix/bin/pairsweep"
export PATH=/usr/bin:/bin

failed=0
fail() {
    echo "FAIL: $*" >&2
    failed=1
}

# Runs a command and compares the arguments the stand-in got.
expect() {
    local what=$1 want=$2
    shift 2
    rm -f "$record"
    "$@" >/dev/null 2>&1 || true
    local got tries=0
    while [ ! -e "$record" ] && [ $tries -lt 300 ]; do
        sleep 0.1
        tries=$((tries + 1))
    done
    if [ ! -e "$record" ]; then
        fail "$what: the program was not started"
        return
    fi
    got=$(tr '\0' '|' <"$record")
    [ "$got" = "$want" ] || fail "$what: got [$got], wanted [$want]"
}

photos=$out/photos
mkdir -p "$photos/with space" "$photos/Ünïcödé été" "$photos/-dash" "$photos/%f"
touch "$photos/IMG_0001.jpg" "$photos/été 1.jpg" "$photos/-x.jpg" "$photos/with space/IMG_0002.jpg"

# GNOME Files runs scripts in the folder shown, with the selected items'
# names as arguments and their paths in NAUTILUS_SCRIPT_SELECTED_FILE_PATHS.
script=$share/pairsweep/nautilus/Sweep\ RAW+JPEG\ pairs\ here
nautilus() {
    local paths=$1
    shift
    (cd "$photos" && NAUTILUS_SCRIPT_SELECTED_FILE_PATHS=$paths exec "$script" "$@")
}
expect "script, no argument" "$photos|" nautilus ""
expect "script, a folder" "$photos/with space|" nautilus "$photos/with space" "with space"
expect "script, a photo" "$photos|" nautilus "$photos/IMG_0001.jpg" IMG_0001.jpg
expect "script, a photo in a subfolder, by path" "$photos/with space|" \
    nautilus "" "$photos/with space/IMG_0002.jpg"
expect "script, accents" "$photos/Ünïcödé été|" nautilus "$photos/Ünïcödé été" "Ünïcödé été"
expect "script, a photo with accents" "$photos|" nautilus "$photos/été 1.jpg" "été 1.jpg"
expect "script, a folder starting with -" "$photos/-dash|" nautilus "$photos/-dash" -dash
expect "script, a photo starting with -" "$photos|" nautilus "$photos/-x.jpg" -x.jpg
expect "script, names only" "$photos/-dash|" nautilus "" -dash
# GNOME Files reads "%f" in a name as a field code and hands over "".
expect "script, a name GNOME Files alters" "$photos/%f|" nautilus "$photos/%f"$'\n'"$photos/-dash" ""

# Dolphin's service menu and the file-manager action: desktop entries, whose
# Exec lines GIO's launcher splits by freedesktop.org's rules for desktop entries.
# Both actions use the word that the entry's own Exec line starts with.
menu=$share/kio/servicemenus/pairsweep-dolphin.desktop
expect "Dolphin's service menu" "$photos/with space|" gio launch "$menu" "$photos/with space"
word=$(sed -n 's/^Exec=\(.*\) %F$/\1/p' "$menu")
for entry in "$menu" "$share/file-manager/actions/pairsweep.desktop"; do
    grep -qxF "Exec=$word %f" "$entry" || fail "${entry#"$share"/} does not start the program as $word"
done

# Nemo reads its keys as key-file strings (a backslash escapes) and splits the
# command line as a shell does; its dependency names the installed program.
for action in pairsweep.nemo_action pairsweep-here.nemo_action; do
    file=$share/nemo/actions/$action
    exec_line=$(sed -n 's/^Exec=//p' "$file")
    dependency=$(sed -n 's/^Dependencies=\(.*\);$/\1/p' "$file")
    exec_line=${exec_line//\\\\/\\}
    dependency=${dependency//\\\\/\\}
    [ "$dependency" = "$prefix/bin/pairsweep" ] || fail "$action depends on [$dependency]"
    eval "words=($exec_line)"
    [ "${words[0]}" = "$prefix/bin/pairsweep" ] || fail "$action starts [${words[0]}]"
    [ "${#words[@]}" -eq 2 ] || fail "$action has ${#words[@]} words: ${words[*]}"
done

exit $failed
