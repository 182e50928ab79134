#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Pairsweep developers
# The bash completion of pairsweep-cli, asked as bash asks it: options where
# an option may stand, extensions after -e, folders everywhere else, and only
# folders after "--", even a word that starts with "-".
# Usage: completion.sh COMPLETION_FILE SCRATCH_DIR
set -uo pipefail
completion=$(realpath "$1")
out=$2

rm -rf "$out"
mkdir -p "$out/-dash photos" "$out/-dry" "$out/photos 2024" "$out/NEF raw"
cd "$out" || exit 1
# shellcheck source=/dev/null
source "$completion"

failed=0
# The command line up to the cursor, the word at the cursor last, then the
# expected answers, sorted and joined by "|".
check() {
    local line=$1 want=$2
    read -r -a COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _pairsweep_cli
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd '|')
    if [ "$got" != "$want" ]; then
        echo "FAIL: [$line]: got [$got], wanted [$want]" >&2
        failed=1
    fi
}

check "pairsweep-cli --n" "--null"
check "pairsweep-cli -r -" "--any-raw|--delete|--extension|--help|--ignore-case|--null|--orphans|--strict-pairs|--subfolders|--trash|--verbose|--version|--yes|-0|-e|-i|-r|-v"
check "pairsweep-cli -e N" "NEF|NRW"
check "pairsweep-cli ph" "photos 2024"
check "pairsweep-cli -r -- -d" "-dash photos|-dry"
check "pairsweep-cli -- -" "-dash photos|-dry"
check "pairsweep-cli -- -e N" "NEF raw"
check "pairsweep-cli -- --n" ""
# Here "--" is the extension -e takes, not the end of the options.
check "pairsweep-cli -e -- --n" "--null"
check "pairsweep-cli --extension -- -e N" "NEF|NRW"
exit $failed
