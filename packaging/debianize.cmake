# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Pairsweep developers
# Run by cpack on the staged files, before it packs them: what Debian asks of
# a package beyond what `cmake --install` lays out. The copyright and the
# changelog, signed by the package's maintainer, in its documentation folder, man pages compressed with
# gzip -9n (no name, no time stamp, so the package builds the same twice),
# and Dolphin's service menu not executable: KIO trusts a service menu that
# root owns, as dpkg's files are, and lintian takes an executable file that
# is no program for a mistake; no compiler's note in the programs.
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")

function(gzip_n file)
    execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "gzip -9n ${file} failed: ${result}")
    endif()
endfunction()

file(GLOB pages "${root}/share/man/man*/*")
foreach(page IN LISTS pages)
    if(NOT page MATCHES "\\.gz$")
        gzip_n("${page}")
    endif()
endforeach()

file(GLOB menus "${root}/share/kio/servicemenus/*.desktop")
foreach(menu IN LISTS menus)
    file(CHMOD "${menu}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()

if(NOT CPACK_DEBIAN_PACKAGE_MAINTAINER)
    message(FATAL_ERROR "The package names no maintainer: configure again with DEBFULLNAME and DEBEMAIL set, "
                        "or with -DPAIRSWEEP_PACKAGE_MAINTAINER=\"Name <address>\"")
endif()
set(docs "${root}/share/doc/${CPACK_PACKAGE_NAME}")
file(COPY ${CPACK_PAIRSWEEP_DEB_DOCS} DESTINATION "${docs}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# Signed by the maintainer that the control file names. A native package's
# changelog goes by this name.
configure_file("${CPACK_PAIRSWEEP_DEB_CHANGELOG}" "${docs}/changelog" @ONLY)
file(CHMOD "${docs}/changelog" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
gzip_n("${docs}/changelog")

# The compiler's name and version in each program say nothing a user needs;
# Debian's own packages leave them out.
find_program(OBJCOPY objcopy)
file(GLOB programs "${root}/bin/*")
if(OBJCOPY)
    foreach(program IN LISTS programs)
        execute_process(COMMAND ${OBJCOPY} --remove-section=.comment "${program}" RESULT_VARIABLE result)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "objcopy --remove-section=.comment ${program} failed: ${result}")
        endif()
    endforeach()
endif()
