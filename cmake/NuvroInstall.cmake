# Install rules and the Debian package.
#
# Layout (prefix /usr in the package):
#   lib/NuvroAlerts/NuvroAlerts, NuvroMailVerbs.so, OrvKillProc   the program folder
#   bin/NuvroAlerts, bin/OrvKillProc                             symbolic links into it
#   share/man/man1/NuvroAlerts.1.gz, OrvKillProc.1.gz
#   share/doc/nuvroalerts/README.md, examples/OrvNuvroJumper.ini
#
# The programs stay together in one private folder because NuvroAlerts loads its mail module and
# starts OrvKillProc from its own folder; a shared object has no place in bin/, and Debian keeps a
# program's private files under lib/<package>. The links in bin/ put both commands on the PATH;
# the program finds its folder through the link's target.
include(GNUInstallDirs)

set(NUVRO_PROGRAM_DIR "lib/NuvroAlerts" CACHE STRING "Program folder under the install prefix")
set(NUVRO_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/nuvroalerts")

install(TARGETS NuvroAlerts OrvKillProc RUNTIME DESTINATION "${NUVRO_PROGRAM_DIR}")
install(TARGETS nuvro_mailverbs LIBRARY DESTINATION "${NUVRO_PROGRAM_DIR}")

foreach(program NuvroAlerts OrvKillProc)
    file(RELATIVE_PATH target_from_bin "/${CMAKE_INSTALL_BINDIR}" "/${NUVRO_PROGRAM_DIR}/${program}")
    install(CODE "
        file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
        file(CREATE_LINK \"${target_from_bin}\"
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\" SYMBOLIC)")
endforeach()

# Debian ships manual pages compressed, without a time stamp in the gzip header.
find_program(NUVRO_GZIP gzip REQUIRED)
set(man_pages)
foreach(page NuvroAlerts.1 OrvKillProc.1)
    set(source "${PROJECT_SOURCE_DIR}/docs/man/${page}")
    set(packed "${CMAKE_BINARY_DIR}/man/${page}.gz")
    add_custom_command(OUTPUT "${packed}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/man"
        COMMAND "${NUVRO_GZIP}" -9nc "${source}" > "${packed}"
        DEPENDS "${source}" VERBATIM)
    list(APPEND man_pages "${packed}")
endforeach()
add_custom_target(nuvro_man_pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

install(FILES "${PROJECT_SOURCE_DIR}/README.md" DESTINATION "${NUVRO_DOC_DIR}")
install(FILES "${PROJECT_SOURCE_DIR}/docs/examples/OrvNuvroJumper.ini"
    DESTINATION "${NUVRO_DOC_DIR}/examples")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nuvroalerts)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "NuvroAlerts")
set(CPACK_PACKAGE_CONTACT "NuvroAlerts maintainers <nuvroalerts@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "alarm, alert and mail pop-ups of an office case-management application")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "NuvroAlerts shows due case-action alarms, alerts and mail progress as small\n pop-ups in the corner of the screen, and sends and downloads office mail.\n OrvKillProc ends running copies of a program by its executable name.")
# The shared libraries come from dpkg-shlibdeps; what the programs load at run time does not show
# in their links: the Qt platform plug-ins, the SQLite driver of Qt SQL and the fonts that carry
# Hebrew for the names the windows ask for (Arial, Tahoma, MS Sans Serif).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6sql6-sqlite, fonts-liberation2, fonts-dejavu-core, culmus")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libqt6sql6-odbc")
set(CPACK_STRIP_FILES ON)
include(CPack)
