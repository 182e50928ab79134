# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Pairsweep developers
# Run by `cmake --install` (and by cpack): writes the file managers' actions
# with the absolute path the program is being installed to, which only the
# install step knows (`--prefix` may differ from the configured prefix). A
# file manager's PATH may lack that folder, after `--prefix ~/.local` until
# the next login, and then an action naming just "pairsweep" is hidden or
# does nothing.
#
# Expects PAIRSWEEP_SOURCE (this folder), PAIRSWEEP_BINDIR and
# PAIRSWEEP_DATADIR (as GNUInstallDirs set them at configure time).

function(installed_path out dir)
    if(IS_ABSOLUTE "${dir}")
        set(${out} "${dir}" PARENT_SCOPE)
    else()
        set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
    endif()
endfunction()

installed_path(bindir "${PAIRSWEEP_BINDIR}")
installed_path(datadir "${PAIRSWEEP_DATADIR}")
set(program "${bindir}/pairsweep")

# No quoting carries these through every format below: "%" starts a field
# code in desktop entries and Nemo actions alike, ";" ends a list entry.
if(program MATCHES "[%;\n\r\t]")
    message(FATAL_ERROR "The file managers' actions cannot name a program at ${program}: "
                        "install to a prefix without %, ; or control characters.")
endif()

# The path as a word of a command line: as it is where nothing in it needs
# quoting, which is the usual case.
if(program MATCHES "^[A-Za-z0-9/._+-]+$")
    set(PAIRSWEEP_EXEC_WORD "${program}")
    set(PAIRSWEEP_SHELL_WORD "${program}")
else()
    # A desktop entry's Exec line: in double quotes with ", `, $ and \
    # escaped, and then every backslash doubled, as the entry's string
    # values escape it.
    string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" quoted "${program}")
    string(REPLACE "\\" "\\\\" PAIRSWEEP_EXEC_WORD "\"${quoted}\"")
    # The shell's: in single quotes, each ' written as '\''.
    string(REPLACE "'" "'\\''" quoted "${program}")
    set(PAIRSWEEP_SHELL_WORD "'${quoted}'")
endif()

# Nemo splits its Exec line as a shell would and reads both keys as key-file
# strings, which escape a backslash.
string(REPLACE "\\" "\\\\" PAIRSWEEP_NEMO_WORD "${PAIRSWEEP_SHELL_WORD}")
string(REPLACE "\\" "\\\\" PAIRSWEEP_NEMO_DEPENDENCY "${program}")

# Each file: template, folder under the data folder, installed name, mode.
set(actions
    "pairsweep-dolphin.desktop.in|kio/servicemenus|pairsweep-dolphin.desktop|755"
    "pairsweep.nemo_action.in|nemo/actions|pairsweep.nemo_action|644"
    "pairsweep-here.nemo_action.in|nemo/actions|pairsweep-here.nemo_action|644"
    "pairsweep-actions.desktop.in|file-manager/actions|pairsweep.desktop|644"
    "nautilus-script.in|pairsweep/nautilus|Sweep RAW+JPEG pairs here|755")
foreach(action IN LISTS actions)
    string(REPLACE "|" ";" fields "${action}")
    list(GET fields 0 template)
    list(GET fields 1 folder)
    list(GET fields 2 name)
    list(GET fields 3 mode)
    set(target "${datadir}/${folder}/${name}")
    # As install() itself does: DESTDIR in front, the manifest told.
    set(written "$ENV{DESTDIR}${target}")
    message(STATUS "Installing: ${written}")
    if(mode STREQUAL "755")
        set(permissions OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    else()
        set(permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
    configure_file("${PAIRSWEEP_SOURCE}/${template}" "${written}" @ONLY FILE_PERMISSIONS ${permissions})
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${written}")
endforeach()
