# Installed the way Debian lays out a game: the command in games/, the
# pictures and sounds (the same on every architecture) in
# share/games/shooting-gallery/, where the game looks for them relative to
# itself (platform/files.cpp, FindGameFolder), so a moved prefix still plays.
include(GNUInstallDirs)
set(SG_INSTALL_GAMESDIR games CACHE STRING "Where the command goes, under the prefix: one folder deep")
set(SG_INSTALL_GAME_DATADIR share/games/shooting-gallery)
set(SG_APP_ID org.shooting_gallery.ShootingGallery)
# The game has no home page and no address of its own: a packager who has
# them sets them. Without a home page, the package names none, and its
# AppStream data lists no screenshots, which need one to be fetched from.
set(SG_PACKAGE_HOMEPAGE "" CACHE STRING "The game's home page; none when empty")
# Required by Debian: by default it says that nobody answers for this build.
# The .invalid domain is reserved for addresses that are none.
set(SG_PACKAGE_MAINTAINER "Built locally with no maintainer <nobody@local-build.invalid>" CACHE STRING
    "Who answers for the package: set by its packager")
# A native package: its makers are the game's, so no Debian revision, and
# its Debian changelog is changelog.gz.
set(SG_DEB_VERSION ${PROJECT_VERSION})
set(SG_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/shooting-gallery)

if(NOT TARGET shooting-gallery)
  return()
endif()

install(TARGETS shooting-gallery RUNTIME DESTINATION ${SG_INSTALL_GAMESDIR})
install(DIRECTORY ${SG_GAME_DIR}/ DESTINATION ${SG_INSTALL_GAME_DATADIR}
        FILES_MATCHING PATTERN "*.bmp" PATTERN "*.wav"
        PATTERN "Save.dat*" EXCLUDE)

# The entry names the command by its full path: games/ is not on every PATH,
# and the prefix is only known when installing.
install(CODE "
  file(READ \"${CMAKE_SOURCE_DIR}/shell/install/shooting-gallery.desktop\" entry)
  string(REPLACE \"@BIN@\" \"\${CMAKE_INSTALL_PREFIX}/${SG_INSTALL_GAMESDIR}\" entry \"\${entry}\")
  file(WRITE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/shooting-gallery.desktop\" \"\${entry}\")
  message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/shooting-gallery.desktop\")")

# A replay opens like a document: the entry takes the file (%f), this names its type.
install(FILES ${CMAKE_SOURCE_DIR}/shell/install/shooting-gallery-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME shooting-gallery.xml)

foreach(size 16 24 32 48 64 128 256 512)
  install(FILES ${SG_GAME_DIR}/icon-${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME shooting-gallery.png)
endforeach()
install(FILES ${SG_GAME_DIR}/icon.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME shooting-gallery.svg)

# The licence in Debian's machine-readable form: its text indented, a blank line a lone dot.
file(READ ${CMAKE_SOURCE_DIR}/LICENSE licence)
string(FIND "${licence}" "Permission is hereby granted" from)
string(SUBSTRING "${licence}" ${from} -1 licence)
string(STRIP "${licence}" licence)
string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REGEX REPLACE "\n" "\n " SG_LICENSE_TEXT " ${licence}")
set(SG_DOC_OUT ${CMAKE_BINARY_DIR}/doc)
set(SG_COPYRIGHT_SOURCE "")
set(SG_METAINFO_LINKS "")
if(SG_PACKAGE_HOMEPAGE)
  set(SG_COPYRIGHT_SOURCE "Source: ${SG_PACKAGE_HOMEPAGE}\n")
  configure_file(${CMAKE_SOURCE_DIR}/shell/install/metainfo-links.xml.in ${SG_DOC_OUT}/metainfo-links.xml @ONLY)
  file(READ ${SG_DOC_OUT}/metainfo-links.xml SG_METAINFO_LINKS)
endif()
configure_file(${CMAKE_SOURCE_DIR}/shell/install/copyright.in ${SG_DOC_OUT}/copyright @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/shell/install/metainfo.xml.in ${SG_DOC_OUT}/${SG_APP_ID}.metainfo.xml @ONLY)
set(SG_VERSION ${PROJECT_VERSION})
set(SG_MAN_DATADIR /usr/${SG_INSTALL_GAME_DATADIR})
configure_file(${CMAKE_SOURCE_DIR}/shell/install/shooting-gallery.6 ${SG_DOC_OUT}/shooting-gallery.6 @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/shell/install/changelog.in ${SG_DOC_OUT}/changelog @ONLY)

# Compressed as Debian wants: best compression, no name or time stamp inside.
find_program(SG_GZIP gzip REQUIRED)
set(SG_GZIPPED ${SG_DOC_OUT}/shooting-gallery.6.gz ${SG_DOC_OUT}/changelog.gz)
add_custom_command(OUTPUT ${SG_GZIPPED}
  COMMAND ${SG_GZIP} -9nkf ${SG_DOC_OUT}/shooting-gallery.6 ${SG_DOC_OUT}/changelog
  DEPENDS ${SG_DOC_OUT}/shooting-gallery.6 ${SG_DOC_OUT}/changelog
  VERBATIM)
add_custom_target(sg_docs ALL DEPENDS ${SG_GZIPPED})

install(FILES ${SG_DOC_OUT}/copyright ${SG_DOC_OUT}/changelog.gz DESTINATION ${SG_DOCDIR})
install(FILES ${SG_DOC_OUT}/shooting-gallery.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${SG_DOC_OUT}/${SG_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# cpack -G DEB in the build folder makes the Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME shooting-gallery)
set(CPACK_PACKAGE_VENDOR "the Shooting Gallery authors")
set(CPACK_PACKAGE_CONTACT "${SG_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(SG_PACKAGE_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${SG_PACKAGE_HOMEPAGE}")
endif()
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SG_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the loader cannot see: the face the texts are drawn with
# (fonts-dejavu-core's is wider). PipeWire's library, opened at run time, is
# not named: the game uses it only where PipeWire serves the desktop's sound,
# which installs it, and SDL plays elsewhere.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-extra")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen shooting gallery played with the mouse")
# The summary is the first line of the description, this the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A shooting gallery for one player, played with the mouse, with two stands.
In grid mode targets pop up on a four by four board, and the player shoots
the bullseye and spares the bomb; in scope mode a single far target is seen
only through a sniper scope, with ten bullets and a reload after each shot.
Every round ends on a results screen with the best score of its mode.
.
The game speaks French.")
include(CPack)
