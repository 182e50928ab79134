# Installs the build into a scratch prefix and checks that the program, the
# headless front end, the desktop entry and the icons land where a desktop
# looks for them, and that the entry takes folders.
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${OUT}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(path bin/pairsweep bin/pairsweep-cli share/applications/pairsweep.desktop
             share/icons/hicolor/32x32/apps/pairsweep.png share/icons/hicolor/scalable/apps/pairsweep.svg
             share/man/man1/pairsweep-cli.1 share/bash-completion/completions/pairsweep-cli
             share/metainfo/io.github.pairsweep.Pairsweep.metainfo.xml)
    if(NOT EXISTS ${OUT}/${path})
        message(FATAL_ERROR "not installed: ${path}")
    endif()
endforeach()
file(READ ${OUT}/share/applications/pairsweep.desktop entry)
foreach(line "Exec=pairsweep %F" "MimeType=inode/directory;" "Icon=pairsweep")
    string(FIND "${entry}" "${line}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "desktop entry lacks: ${line}")
    endif()
endforeach()
find_program(VALIDATE desktop-file-validate)
if(VALIDATE)
    execute_process(COMMAND ${VALIDATE} ${OUT}/share/applications/pairsweep.desktop RESULT_VARIABLE valid)
    if(NOT valid EQUAL 0)
        message(FATAL_ERROR "desktop-file-validate rejects the entry")
    endif()
endif()
