# Installation on Linux (GNUInstallDirs) and the Debian package (CPack).
#
# Put down by `cmake --install`: the three programs, the language files, two desktop entries
# (one per game) that open stadium packages, the icon in the hicolor theme (the SVG and PNG sizes
# made from it at build time), the MIME type of stadium packages, the man page and the bash
# completion. An installed program keeps its library and backups in the per-user folders; the
# `portable` marker that keeps a build folder's data beside its programs is never installed.
include(GNUInstallDirs)

set(TW_LINUX_RESOURCES ${CMAKE_SOURCE_DIR}/resources/linux)
set(TW_DATA_SUBDIR ${CMAKE_INSTALL_DATADIR}/turfwright)

# Where an installed program finds its shared data, relative to its own folder.
file(RELATIVE_PATH TW_INSTALLED_DATA_RELATIVE ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_DATADIR}/turfwright)
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/core/program/data_folders.cpp TARGET_DIRECTORY tw_core_program
  PROPERTIES COMPILE_DEFINITIONS "TW_INSTALLED_DATA_RELATIVE=\"${TW_INSTALLED_DATA_RELATIVE}\"")

set(TW_PROGRAMS turfwright)
if(TW_BUILD_GUI)
  list(APPEND TW_PROGRAMS turfwright_fifa turfwright_tcm)
endif()
install(TARGETS ${TW_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${TW_LOCALE_FILES} DESTINATION ${TW_DATA_SUBDIR}/Locale)

if(TW_BUILD_GUI)
  install(FILES ${TW_LINUX_RESOURCES}/turfwright_fifa.desktop ${TW_LINUX_RESOURCES}/turfwright_tcm.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endif()
install(FILES ${TW_LINUX_RESOURCES}/turfwright-stadium.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
# The man page carries the project's version, and is installed compressed as Debian has it.
set(TW_MAN_PAGE ${CMAKE_BINARY_DIR}/man/turfwright.1)
configure_file(${TW_LINUX_RESOURCES}/turfwright.1.in ${TW_MAN_PAGE} @ONLY)
find_program(TW_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${TW_MAN_PAGE}.gz
  COMMAND ${TW_GZIP} -9nf -k ${TW_MAN_PAGE}
  DEPENDS ${TW_MAN_PAGE}
  COMMENT "Compressing the man page")
add_custom_target(tw_man_page ALL DEPENDS ${TW_MAN_PAGE}.gz)
install(FILES ${TW_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The window programs are described on the same page; their names lead there.
foreach(program ${TW_PROGRAMS})
  if(NOT program STREQUAL turfwright)
    file(CREATE_LINK turfwright.1.gz ${CMAKE_BINARY_DIR}/man/${program}.1.gz SYMBOLIC)
    install(FILES ${CMAKE_BINARY_DIR}/man/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
# bash-completion loads a command's completion from a file of the command's name.
foreach(program ${TW_PROGRAMS})
  install(FILES ${TW_LINUX_RESOURCES}/turfwright.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${program})
endforeach()

# The icon: the SVG as it is, and PNGs of the usual sizes rendered from it.
install(FILES ${TW_LINUX_RESOURCES}/turfwright.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
find_program(TW_RSVG_CONVERT rsvg-convert)
if(TW_RSVG_CONVERT)
  set(TW_ICON_PNGS)
  foreach(size 16 24 32 48 64 128 256)
    set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/turfwright.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
      COMMAND ${TW_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${TW_LINUX_RESOURCES}/turfwright.svg
      DEPENDS ${TW_LINUX_RESOURCES}/turfwright.svg
      COMMENT "Rendering the ${size}x${size} icon")
    list(APPEND TW_ICON_PNGS ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(tw_icons ALL DEPENDS ${TW_ICON_PNGS})
else()
  message(WARNING "rsvg-convert not found (Debian: librsvg2-bin): only the SVG icon is installed")
endif()

# Who answers for the package: set it for a real build; the default names the project and no
# address anyone could own.
set(TW_DEB_MAINTAINER "Turfwright developers <maintainers@turfwright.invalid>" CACHE STRING
    "Maintainer field of the Debian package: Name <address>")

# The copyright of the package: ours and that of the code built into the programs; and the
# changelog a Debian package carries (its date from SOURCE_DATE_EPOCH when that is set).
string(TIMESTAMP TW_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/changelog.in ${CMAKE_BINARY_DIR}/doc/changelog
               @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/doc/changelog.gz
  COMMAND ${TW_GZIP} -9nf -k ${CMAKE_BINARY_DIR}/doc/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/doc/changelog
  COMMENT "Compressing the changelog")
add_custom_target(tw_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/doc/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright ${CMAKE_BINARY_DIR}/doc/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/turfwright)

# The Debian package. Its dependencies come from the shared libraries the programs use.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME turfwright)
set(CPACK_PACKAGE_VENDOR "Turfwright developers")
set(CPACK_PACKAGE_CONTACT "${TW_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TW_DEB_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "installs custom stadiums into FIFA 2004 and Total Club Manager 2004")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Turfwright replaces the stadium of FIFA 2004 or Total Club Manager 2004\n\
(run through Wine) with one from a library of stadium packages, keeping a\n\
backup so that the game's own stadium always comes back. It finds the games\n\
in the Wine prefixes of Wine, Lutris, Bottles and Steam.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A tool for games, not a game: Debian keeps those under utils.
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Wine only starts the game from the window programs, and many players run the game through
# Proton, Lutris or Bottles instead: a suggestion, not something apt installs by default.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "wine, bash-completion")
# The window programs take the buttons of their message boxes and their file dialog in the
# player's language from Qt's own translations, which Debian packages apart from Qt.
if(TW_BUILD_GUI)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
include(CPack)
