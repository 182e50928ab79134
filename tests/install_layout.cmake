# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Pairsweep developers
# Installs the build into a scratch prefix and checks that the program, the
# headless front end, the desktop entry, the icons and the file managers'
# actions land where a desktop looks for them.
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${OUT}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(path bin/pairsweep bin/pairsweep-cli share/applications/pairsweep.desktop
             share/icons/hicolor/16x16/apps/pairsweep.png share/icons/hicolor/24x24/apps/pairsweep.png
             share/icons/hicolor/32x32/apps/pairsweep.png share/icons/hicolor/48x48/apps/pairsweep.png
             share/icons/hicolor/64x64/apps/pairsweep.png share/icons/hicolor/128x128/apps/pairsweep.png
             share/icons/hicolor/256x256/apps/pairsweep.png share/icons/hicolor/scalable/apps/pairsweep.svg
             share/kio/servicemenus/pairsweep-dolphin.desktop share/nemo/actions/pairsweep.nemo_action
             share/nemo/actions/pairsweep-here.nemo_action "share/pairsweep/nautilus/Sweep RAW+JPEG pairs here"
             share/file-manager/actions/pairsweep.desktop share/man/man1/pairsweep.1
             share/man/man1/pairsweep-cli.1 share/bash-completion/completions/pairsweep-cli
             share/metainfo/io.github.pairsweep.pairsweep.metainfo.xml)
    if(NOT EXISTS "${OUT}/${path}")
        message(FATAL_ERROR "not installed: ${path}")
    endif()
endforeach()

function(expect_lines file)
    file(READ "${OUT}/${file}" text)
    foreach(line ${ARGN})
        string(FIND "${text}" "${line}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "${file} lacks: ${line}")
        endif()
    endforeach()
endfunction()

expect_lines(share/applications/pairsweep.desktop "Exec=pairsweep %F" "Icon=pairsweep")
file(READ ${OUT}/share/applications/pairsweep.desktop entry)
if(entry MATCHES "MimeType")
    message(FATAL_ERROR "the application entry declares types; it would become their opener")
endif()
# What makes each file manager offer the actions where they belong; that they
# start the installed program is file_manager_actions.sh's to check.
expect_lines(share/kio/servicemenus/pairsweep-dolphin.desktop
             "MimeType=inode/directory;" "Actions=sweep;" "Name=Sweep RAW+JPEG pairs here")
expect_lines(share/nemo/actions/pairsweep.nemo_action
             "Name=Sweep RAW+JPEG pairs here" "Selection=s" "Extensions=dir;" "Quote=double")
expect_lines(share/nemo/actions/pairsweep-here.nemo_action
             "Name=Sweep RAW+JPEG pairs here" "Selection=none" "Quote=double")
expect_lines(share/file-manager/actions/pairsweep.desktop
             "Type=Action" "Name=Sweep RAW+JPEG pairs here" "TargetContext=true" "TargetLocation=true"
             "MimeTypes=inode/directory;" "SelectionCount==1")

# Dolphin ignores a service menu outside the system folders unless it is
# executable, and GNOME Files runs only executable scripts.
foreach(path share/kio/servicemenus/pairsweep-dolphin.desktop "share/pairsweep/nautilus/Sweep RAW+JPEG pairs here")
    execute_process(COMMAND test -x "${OUT}/${path}" RESULT_VARIABLE executable)
    if(NOT executable EQUAL 0)
        message(FATAL_ERROR "not executable: ${path}")
    endif()
endforeach()
