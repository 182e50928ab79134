# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Pairsweep developers
# Builds the Debian package from the build tree with cpack into a scratch
# folder and checks what it holds and what it depends on.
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
foreach(path usr/bin/pairsweep usr/bin/pairsweep-cli usr/share/applications/pairsweep.desktop
             usr/share/icons/hicolor/32x32/apps/pairsweep.png usr/share/icons/hicolor/scalable/apps/pairsweep.svg
             usr/share/man/man1/pairsweep-cli.1 usr/share/bash-completion/completions/pairsweep-cli
             usr/share/metainfo/io.github.pairsweep.Pairsweep.metainfo.xml)
    string(FIND "${contents}" " ./${path}\n" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the package lacks /${path}:\n${contents}")
    endif()
endforeach()
# Nothing of the build or the tests slips in.
string(REGEX MATCH "[^\n]*(test|gtest|\\.a\n|/include/)[^\n]*" stray "${contents}")
if(stray)
    message(FATAL_ERROR "the package holds what it should not: ${stray}")
endif()
# Computed from the binaries: the C library, Qt for the window, GLib for the trash.
execute_process(COMMAND dpkg-deb -f ${packages} Depends OUTPUT_VARIABLE depends)
foreach(package libc6 libqt6widgets6 libglib2.0-0)
    string(REGEX MATCH "(^|, )${package} \\(>= [^)]+\\)" found "${depends}")
    if(NOT found)
        message(FATAL_ERROR "Depends lacks ${package}: ${depends}")
    endif()
endforeach()
