# The installed program and its Debian package.
#
# `cmake --install <build>` lays the program out below CMAKE_INSTALL_PREFIX (default /opt/morvik, apart
# from the system's own programs):
#   bin/               morvik-rendo, morvik-export, morvik-demo, AppInfo.ini beside them (the programs read
#                      it beside their real path), the wizard's progress clip progress.gif
#   share/morvik/sql/  the schema scripts morvik-demo builds a demo installation from
# and puts what the desktop and the shell look for below MORVIK_SYSTEM_PREFIX (default /usr): links to the
# three programs in bin/, the menu entry, the icon and the manual page of morvik-export. The server file
# procedures (component udr) go to the installed Firebird's UDR folder as before. `cpack -G DEB` (see
# scripts/package.sh) packs all of it into morvik_<version>_<arch>.deb.

# Installing (and packing) takes what is built: scripts/package.sh builds only the installed targets, and
# the tests need not be built for a package.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX "/opt/morvik" CACHE PATH "Installation folder" FORCE)
endif()
set(MORVIK_SYSTEM_PREFIX "/usr" CACHE PATH "Where the program links, menu entry, icon and manual page go")

set(MORVIK_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package-files)
file(MAKE_DIRECTORY ${MORVIK_PACKAGE_DIR})

# The programs' installation settings: the demo accounting product's AppInfo.ini, written by the demo
# builder so that there is one source of its values.
add_custom_command(OUTPUT ${MORVIK_PACKAGE_DIR}/AppInfo.ini
  COMMAND morvik-demo --appinfo ${MORVIK_PACKAGE_DIR}/AppInfo.ini
  DEPENDS morvik-demo
  COMMENT "Writing the installed programs' AppInfo.ini")
find_program(GZIP_EXECUTABLE gzip REQUIRED)
# Manual pages and the changelog are installed compressed, as Debian's packages carry them.
set(MORVIK_MAN_PAGES morvik-rendo morvik-export morvik-demo)
set(MORVIK_COMPRESSED_FILES)
foreach(page IN LISTS MORVIK_MAN_PAGES)
  add_custom_command(OUTPUT ${MORVIK_PACKAGE_DIR}/${page}.1.gz
    COMMAND ${GZIP_EXECUTABLE} -9 -n -c ${CMAKE_SOURCE_DIR}/packaging/${page}.1 > ${MORVIK_PACKAGE_DIR}/${page}.1.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/${page}.1
    COMMENT "Compressing the manual page of ${page}")
  list(APPEND MORVIK_COMPRESSED_FILES ${MORVIK_PACKAGE_DIR}/${page}.1.gz)
endforeach()
add_custom_command(OUTPUT ${MORVIK_PACKAGE_DIR}/changelog.gz
  COMMAND ${GZIP_EXECUTABLE} -9 -n -c ${CMAKE_SOURCE_DIR}/packaging/changelog > ${MORVIK_PACKAGE_DIR}/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
  COMMENT "Compressing the package's changelog")
list(APPEND MORVIK_COMPRESSED_FILES ${MORVIK_PACKAGE_DIR}/changelog.gz)
add_custom_target(morvik_package_files ALL
  DEPENDS ${MORVIK_PACKAGE_DIR}/AppInfo.ini ${MORVIK_COMPRESSED_FILES})

set(MORVIK_INSTALLED_PROGRAMS morvik-export morvik-demo)
if(TARGET morvik-rendo)
  list(APPEND MORVIK_INSTALLED_PROGRAMS morvik-rendo)
endif()
install(TARGETS ${MORVIK_INSTALLED_PROGRAMS} RUNTIME DESTINATION bin COMPONENT programs)
install(FILES ${MORVIK_PACKAGE_DIR}/AppInfo.ini ${CMAKE_BINARY_DIR}/progress.gif DESTINATION bin
  COMPONENT programs)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/sql/ DESTINATION share/morvik/sql COMPONENT programs
  FILES_MATCHING PATTERN "*.sql")

# Links in the system's program folder, so that the shell finds the programs (each still reads the
# AppInfo.ini beside its real path).
foreach(program IN LISTS MORVIK_INSTALLED_PROGRAMS)
  file(CREATE_LINK ${CMAKE_INSTALL_PREFIX}/bin/${program} ${MORVIK_PACKAGE_DIR}/${program} SYMBOLIC)
  install(FILES ${MORVIK_PACKAGE_DIR}/${program} DESTINATION ${MORVIK_SYSTEM_PREFIX}/bin COMPONENT programs)
endforeach()
if(TARGET morvik-rendo)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/morvik-rendo.desktop
    DESTINATION ${MORVIK_SYSTEM_PREFIX}/share/applications COMPONENT programs)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/morvik-rendo.svg
    DESTINATION ${MORVIK_SYSTEM_PREFIX}/share/icons/hicolor/scalable/apps COMPONENT programs)
endif()
foreach(page IN LISTS MORVIK_MAN_PAGES)
  install(FILES ${MORVIK_PACKAGE_DIR}/${page}.1.gz DESTINATION ${MORVIK_SYSTEM_PREFIX}/share/man/man1
    COMPONENT programs)
endforeach()
# What a Debian package documents of itself, the software centres' description of the wizard, and the
# one packaging-policy tag that the program's own folder below /opt raises (packaging/README.md says why).
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${MORVIK_PACKAGE_DIR}/changelog.gz
  DESTINATION ${MORVIK_SYSTEM_PREFIX}/share/doc/morvik COMPONENT programs)
if(TARGET morvik-rendo)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/example.tolvan.morvik_rendo.metainfo.xml
    DESTINATION ${MORVIK_SYSTEM_PREFIX}/share/metainfo COMPONENT programs)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides DESTINATION ${MORVIK_SYSTEM_PREFIX}/share/lintian/overrides
  RENAME morvik COMPONENT programs)

# --- The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Morvik developers <morvik@tolvan.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Depreciation statements of the accounting data for the tax return")
# Debian's description: the first line a summary, the rest wrapped within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
  "The wizard 連動ﾃﾞｰﾀの作成 (morvik-rendo) reads the fixed-asset ledger of a\n\
company's accounting data (Firebird databases), works out the depreciation\n\
statements of the consolidated corporate-tax return and writes them as the\n\
tax-return product's intermediate file (RC25). The package also holds the\n\
batch entry morvik-export and the demo installation builder morvik-demo.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
# The links, menu entry and manual page have absolute destinations: stage everything below DESTDIR.
set(CPACK_SET_DESTDIR ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The build keeps its debugging information; the package does not.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The libraries the programs link (Qt 6, the Firebird client libfbclient2, libxml2 ...) come from
# dpkg-shlibdeps; the rest is loaded at run time: the embedded engine and its messages, the Qt platform
# plug-ins, the fonts of the wizard's Japanese texts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "firebird3.0-server-core, firebird3.0-common, qt6-qpa-plugins, fonts-ipafont-gothic")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "man-db")
include(CPack)
