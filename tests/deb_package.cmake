# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Pairsweep developers
# Builds the Debian package from the build tree with cpack into a scratch
# folder, checks what it holds and what it depends on, and has lintian check
# it as Debian checks its own packages: no error and no warning may remain.
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G DEB -B ${OUT} --config ${BUILD}/CPackConfig.cmake
                RESULT_VARIABLE result OUTPUT_VARIABLE log ERROR_VARIABLE log)
file(GLOB packages ${OUT}/pairsweep_*.deb)
if(NOT result EQUAL 0 OR NOT packages)
    message(FATAL_ERROR "cpack -G DEB failed: ${result}\n${log}")
endif()
execute_process(COMMAND dpkg-deb -c ${packages} OUTPUT_VARIABLE contents RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -c failed")
endif()

# path, then the mode it must have
set(expected
    "usr/bin/pairsweep|-rwxr-xr-x" "usr/bin/pairsweep-cli|-rwxr-xr-x"
    "usr/share/applications/pairsweep.desktop|-rw-r--r--"
    "usr/share/icons/hicolor/16x16/apps/pairsweep.png|-rw-r--r--"
    "usr/share/icons/hicolor/24x24/apps/pairsweep.png|-rw-r--r--"
    "usr/share/icons/hicolor/32x32/apps/pairsweep.png|-rw-r--r--"
    "usr/share/icons/hicolor/48x48/apps/pairsweep.png|-rw-r--r--"
    "usr/share/icons/hicolor/64x64/apps/pairsweep.png|-rw-r--r--"
    "usr/share/icons/hicolor/128x128/apps/pairsweep.png|-rw-r--r--"
    "usr/share/icons/hicolor/256x256/apps/pairsweep.png|-rw-r--r--"
    "usr/share/icons/hicolor/scalable/apps/pairsweep.svg|-rw-r--r--"
    "usr/share/man/man1/pairsweep.1.gz|-rw-r--r--" "usr/share/man/man1/pairsweep-cli.1.gz|-rw-r--r--"
    "usr/share/bash-completion/completions/pairsweep-cli|-rw-r--r--"
    "usr/share/metainfo/io.github.pairsweep.pairsweep.metainfo.xml|-rw-r--r--"
    "usr/share/doc/pairsweep/copyright|-rw-r--r--" "usr/share/doc/pairsweep/changelog.gz|-rw-r--r--"
    # dpkg's files are root's, which KIO trusts without the executable bit.
    "usr/share/kio/servicemenus/pairsweep-dolphin.desktop|-rw-r--r--"
    "usr/share/nemo/actions/pairsweep.nemo_action|-rw-r--r--"
    "usr/share/nemo/actions/pairsweep-here.nemo_action|-rw-r--r--"
    "usr/share/file-manager/actions/pairsweep.desktop|-rw-r--r--"
    "usr/share/pairsweep/nautilus/Sweep RAW+JPEG pairs here|-rwxr-xr-x")
foreach(entry IN LISTS expected)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 path)
    list(GET fields 1 mode)
    string(REGEX REPLACE "([+.*?()^$])" "\\\\\\1" pattern "${path}")
    string(REGEX MATCH "\n${mode} root/root[^\n]* \\./${pattern}\n" found "\n${contents}")
    if(NOT found)
        message(FATAL_ERROR "the package lacks /${path} with mode ${mode}:\n${contents}")
    endif()
endforeach()
# Nothing of the build or the tests slips in, and no man page stays
# uncompressed.
string(REGEX MATCH "[^\n]*(test|gtest|\\.a\n|/include/|/man/man[^/]*/[^\n]*[^z]\n)[^\n]*" stray "${contents}")
if(stray)
    message(FATAL_ERROR "the package holds what it should not: ${stray}")
endif()

# The actions name the program where the package puts it.
file(REMOVE_RECURSE ${OUT}/unpacked)
execute_process(COMMAND dpkg-deb -x ${packages} ${OUT}/unpacked RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -x failed")
endif()
foreach(entry "kio/servicemenus/pairsweep-dolphin.desktop|Exec=/usr/bin/pairsweep %f"
              "nemo/actions/pairsweep.nemo_action|Exec=/usr/bin/pairsweep %F"
              "nemo/actions/pairsweep-here.nemo_action|Dependencies=/usr/bin/pairsweep;"
              "file-manager/actions/pairsweep.desktop|Exec=/usr/bin/pairsweep %f"
              "pairsweep/nautilus/Sweep RAW+JPEG pairs here|program=/usr/bin/pairsweep")
    string(REGEX MATCH "^([^|]*)\\|(.*)$" fields "${entry}")
    set(path "${CMAKE_MATCH_1}")
    set(line "${CMAKE_MATCH_2}")
    file(READ "${OUT}/unpacked/usr/share/${path}" text)
    string(FIND "${text}" "\n${line}\n" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "/usr/share/${path} lacks the line ${line}:\n${text}")
    endif()
endforeach()

# The libraries, computed from the binaries (the C library, Qt for the
# window), and what the programs start or load by name:
# xdg-open for Open File and Open Folder, and Qt's Wayland plugin, without
# which the window cannot start on a Wayland desktop that has no X11.
execute_process(COMMAND dpkg-deb -f ${packages} Depends OUTPUT_VARIABLE depends)
foreach(package libc6 libqt6widgets6)
    string(REGEX MATCH "(^|, )${package} \\(>= [^)]+\\)" found "${depends}")
    if(NOT found)
        message(FATAL_ERROR "Depends lacks ${package}: ${depends}")
    endif()
endforeach()
if(NOT depends MATCHES "(^|, )xdg-utils(,|\n|$)")
    message(FATAL_ERROR "Depends lacks xdg-utils: ${depends}")
endif()
execute_process(COMMAND dpkg-deb -f ${packages} Recommends OUTPUT_VARIABLE recommends)
if(NOT recommends MATCHES "(^|, )qt6-wayland(,|\n|$)")
    message(FATAL_ERROR "Recommends lacks qt6-wayland: ${recommends}")
endif()

# The changelog's newest entry is this version.
execute_process(COMMAND dpkg-deb -f ${packages} Version OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND gzip -dc ${OUT}/unpacked/usr/share/doc/pairsweep/changelog.gz OUTPUT_VARIABLE changelog)
string(REGEX MATCH "^pairsweep \\(([^)]+)\\)" top "${changelog}")
if(NOT CMAKE_MATCH_1 STREQUAL version)
    message(FATAL_ERROR "the changelog's newest entry is ${CMAKE_MATCH_1}, the package ${version}")
endif()
# Signed by the maintainer the control file names: whoever built it.
execute_process(COMMAND dpkg-deb -f ${packages} Maintainer OUTPUT_VARIABLE maintainer
                OUTPUT_STRIP_TRAILING_WHITESPACE)
string(FIND "${changelog}" "\n -- ${maintainer}  " signed)
if(maintainer STREQUAL "" OR signed EQUAL -1)
    message(FATAL_ERROR "the changelog is not signed by the maintainer ${maintainer}:\n${changelog}")
endif()

# Every tag lintian shows, informational and pedantic ones included, as
# Debian's own CI runs it; errors and warnings fail.
find_program(LINTIAN lintian)
if(NOT LINTIAN)
    message(FATAL_ERROR "needs lintian (scripts/deps test installs it)")
endif()
execute_process(COMMAND ${LINTIAN} --display-info --pedantic --allow-root --fail-on error,warning ${packages}
                RESULT_VARIABLE result OUTPUT_VARIABLE report ERROR_VARIABLE report)
message(STATUS "lintian:\n${report}")
string(REGEX MATCH "(^|\n)[EW]: [^\n]*" finding "${report}")
if(NOT result EQUAL 0 OR finding)
    message(FATAL_ERROR "lintian finds fault with the package (${result}):\n${report}")
endif()
# Debian's hardening: stack protector, read-only relocations bound at once,
# position-independent programs, and fortified functions, which only an
# optimised build can have.
file(STRINGS ${BUILD}/CMakeCache.txt build_type REGEX "^CMAKE_BUILD_TYPE:")
set(hardening_tag "hardening-[a-z-]*")
if(build_type MATCHES "=Debug$")
    set(hardening_tag "hardening-(no-bindnow|no-relro|no-pie|no-stackprotector|broken-[a-z-]*)")
else()
    # Fortified functions show as the checked names a program imports, as
    # lintian reads them: both programs must have them.
    find_program(NM nm REQUIRED)
    foreach(program pairsweep pairsweep-cli)
        execute_process(COMMAND ${NM} -D --undefined-only ${OUT}/unpacked/usr/bin/${program} OUTPUT_VARIABLE imports)
        string(REGEX MATCH "__[a-z0-9_]+_chk@" checked "${imports}")
        if(NOT checked)
            message(FATAL_ERROR "${program} calls no checked function: the build is not fortified")
        endif()
    endforeach()
endif()
string(REGEX MATCH "(^|\n)[A-Z]: [^ ]+ ${hardening_tag}[^\n]*" unhardened "${report}")
if(unhardened)
    message(FATAL_ERROR "the package is not hardened as Debian's are:${unhardened}")
endif()
