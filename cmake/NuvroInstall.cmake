# Install rules and the Debian package.
#
# Layout (prefix /usr in the package):
#   lib/NuvroAlerts/NuvroAlerts, NuvroMailVerbs.so, OrvKillProc   the program folder
#   bin/NuvroAlerts, bin/OrvKillProc                             symbolic links into it
#   share/man/man1/NuvroAlerts.1.gz, OrvKillProc.1.gz
#   share/doc/nuvroalerts/README.md, examples/OrvNuvroJumper.ini, copyright, changelog.gz
#
# The programs stay together in one private folder because NuvroAlerts loads its mail module and
# starts OrvKillProc from its own folder; a shared object has no place in bin/, and Debian keeps a
# program's private files under lib/<package>. The links in bin/ put both commands on the PATH;
# the program finds its folder through the link's target.
include(GNUInstallDirs)

set(NUVRO_PROGRAM_DIR "lib/NuvroAlerts" CACHE STRING "Program folder under the install prefix")
set(NUVRO_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/nuvroalerts")
# Who answers for the package: its control file, its copyright file and its changelog name them.
set(NUVRO_MAINTAINER "NuvroAlerts developers <nuvroalerts@nuvro.example>")

install(TARGETS NuvroAlerts OrvKillProc RUNTIME DESTINATION "${NUVRO_PROGRAM_DIR}")
install(TARGETS nuvro_mailverbs LIBRARY DESTINATION "${NUVRO_PROGRAM_DIR}")

foreach(program NuvroAlerts OrvKillProc)
    file(RELATIVE_PATH target_from_bin "/${CMAKE_INSTALL_BINDIR}" "/${NUVRO_PROGRAM_DIR}/${program}")
    install(CODE "
        file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
        file(CREATE_LINK \"${target_from_bin}\"
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\" SYMBOLIC)")
endforeach()

# Debian ships manual pages and changelogs compressed, without a time stamp in the gzip header.
find_program(NUVRO_GZIP gzip REQUIRED)
function(nuvro_gzip source packed)
    get_filename_component(folder "${packed}" DIRECTORY)
    add_custom_command(OUTPUT "${packed}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${folder}"
        COMMAND "${NUVRO_GZIP}" -9nc "${source}" > "${packed}"
        DEPENDS "${source}" VERBATIM)
endfunction()
set(man_pages)
foreach(page NuvroAlerts.1 OrvKillProc.1)
    set(packed "${CMAKE_BINARY_DIR}/man/${page}.gz")
    nuvro_gzip("${PROJECT_SOURCE_DIR}/docs/man/${page}" "${packed}")
    list(APPEND man_pages "${packed}")
endforeach()

# A package of our own is a native one: its changelog is changelog.gz, and its first entry must be
# the version being packed.
set(changelog "${CMAKE_BINARY_DIR}/debian/changelog")
configure_file("${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in" "${changelog}" @ONLY)
file(STRINGS "${changelog}" changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^nuvroalerts \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "cmake/debian/changelog.in has no entry for version ${PROJECT_VERSION} at its top")
endif()
nuvro_gzip("${changelog}" "${changelog}.gz")
configure_file("${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in" "${CMAKE_BINARY_DIR}/debian/copyright" @ONLY)
add_custom_target(nuvro_package_docs ALL DEPENDS ${man_pages} "${changelog}.gz")
install(FILES ${man_pages} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${CMAKE_BINARY_DIR}/debian/copyright" "${changelog}.gz" DESTINATION "${NUVRO_DOC_DIR}")

install(FILES "${PROJECT_SOURCE_DIR}/README.md" DESTINATION "${NUVRO_DOC_DIR}")
install(FILES "${PROJECT_SOURCE_DIR}/docs/examples/OrvNuvroJumper.ini"
    DESTINATION "${NUVRO_DOC_DIR}/examples")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nuvroalerts)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "NuvroAlerts")
set(CPACK_PACKAGE_CONTACT "${NUVRO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "alarm, alert and mail pop-ups of an office case-management application")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "NuvroAlerts shows due case-action alarms, alerts and mail progress as small\n pop-ups in the corner of the screen, and sends and downloads office mail.\n OrvKillProc ends running copies of a program by its executable name.")
# The shared libraries come from dpkg-shlibdeps, run by cpack over the built programs
# (cmake/debian/shlibdeps.cmake.in). CPack's own run of it stays off: it would take the mail module
# in /usr/lib/NuvroAlerts/ for a library on the linker's path and add ldconfig calls to postinst
# and postrm, which a module loaded by its full path never needs.
configure_file("${PROJECT_SOURCE_DIR}/cmake/debian/shlibdeps.cmake.in"
    "${CMAKE_BINARY_DIR}/debian/shlibdeps.cmake.in" @ONLY)
file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/debian/shlibdeps.cmake"
    INPUT "${CMAKE_BINARY_DIR}/debian/shlibdeps.cmake.in")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_BINARY_DIR}/debian/shlibdeps.cmake")
# What the programs load at run time does not show in their links: the Qt platform plug-ins, the
# SQLite driver of Qt SQL and the fonts that carry Hebrew for the names the windows ask for (Arial,
# Tahoma, MS Sans Serif). The Hebrew fonts are fonts-culmus from Debian 13 on, culmus before.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, libqt6sql6-sqlite, fonts-liberation2, fonts-dejavu-core, fonts-culmus | culmus")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libqt6sql6-odbc")
set(CPACK_STRIP_FILES ON)
include(CPack)
