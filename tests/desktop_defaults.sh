#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Pairsweep developers
# Installs the build into a scratch prefix, registers it as a desktop would,
# and checks that the folder type's default opener stays what it was, with and
# without a file manager present, for a system-wide and a per-user install;
# and that desktop-file-validate accepts every desktop entry installed.
# Usage: desktop_defaults.sh BUILD_DIR SCRATCH_DIR
set -euo pipefail
build=$1
out=$2

for tool in update-desktop-database desktop-file-validate xdg-mime gio; do
    if ! command -v "$tool" >/dev/null; then
        echo "needs $tool (desktop-file-utils, xdg-utils, libglib2.0-bin; scripts/deps test installs them)" >&2
        exit 1
    fi
done

rm -rf "$out"
mkdir -p "$out"
prefix=$out/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

failed=0
fail() {
    echo "FAIL: $*" >&2
    failed=1
}

# The file-manager actions borrow the entries' syntax for a format of their
# own (Type=Action), which desktop-file-validate does not know.
while IFS= read -r -d '' entry; do
    desktop-file-validate "$entry" || fail "desktop-file-validate rejects ${entry#"$prefix"/}"
done < <(find "$prefix" -name '*.desktop' -not -path '*/file-manager/actions/*' -print0)

# The folder type's default as xdg-mime (generic desktop) and gio see it.
folder_default() {
    printf 'xdg-mime: %s\n' "$(xdg-mime query default inode/directory 2>&1 || true)"
    printf 'gio: %s\n' "$(gio mime inode/directory 2>&1 | head -n 1 || true)"
}

# A scratch session: its own home, configuration and system data folders, and
# no desktop named, so that only what the test sets up takes part.
session() {
    local name=$1
    root=$out/$name
    mkdir -p "$root/home/.local/share" "$root/home/.config" "$root/etc-xdg" "$root/system/applications" "$root/bin"
    # gio passes over an entry whose program is not on PATH.
    export PATH=$prefix/bin:$root/bin:$PATH
    export HOME=$root/home XDG_DATA_HOME=$root/home/.local/share XDG_CONFIG_HOME=$root/home/.config
    export XDG_CONFIG_DIRS=$root/etc-xdg XDG_DATA_DIRS=$root/system
    unset XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID
}

stand_in_file_manager() {
    printf '#!/bin/sh\n' >"$root/bin/files"
    chmod +x "$root/bin/files"
    cat >"$root/system/applications/files.desktop" <<'ENTRY'
[Desktop Entry]
Type=Application
Name=Files
Exec=files %U
MimeType=inode/directory;
ENTRY
    update-desktop-database "$root/system/applications"
}

# Where the installed share folder sits: ahead of the system's (a system-wide
# install under /usr/local) or as the user's own data folder (~/.local).
register() {
    local where=$1
    case $where in
    system) export XDG_DATA_DIRS=$prefix/share:$XDG_DATA_DIRS ;;
    user)
        rm -rf "$XDG_DATA_HOME"
        mkdir -p "$(dirname "$XDG_DATA_HOME")"
        cp -a "$prefix/share" "$XDG_DATA_HOME"
        ;;
    esac
    local applications=$prefix/share/applications
    [ "$where" = user ] && applications=$XDG_DATA_HOME/applications
    update-desktop-database "$applications"
}

for file_manager in none present; do
    for where in system user; do
        (
            session "$file_manager-$where"
            [ "$file_manager" = present ] && stand_in_file_manager
            before=$(folder_default)
            register "$where"
            after=$(folder_default)
            if [ "$after" != "$before" ]; then
                echo "FAIL: file manager $file_manager, $where install: the folder default changed" >&2
                printf 'before:\n%s\nafter:\n%s\n' "$before" "$after" >&2
                exit 1
            fi
            if grep -qi pairsweep <<<"$after"; then
                echo "FAIL: file manager $file_manager, $where install: Pairsweep opens folders: $after" >&2
                exit 1
            fi
            echo "file manager $file_manager, $where install: unchanged ($(tr '\n' ' ' <<<"$after"))"
        ) || failed=1
    done
done

exit $failed
