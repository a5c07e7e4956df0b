# The Windows game as a player gets it: a GUI exe with its icon, version and
# manifest; a zip of the whole folder; an installer of the same folder.
set(SG_VERSION ${PROJECT_VERSION})
if(NOT SG_VERSION)
  set(SG_VERSION 1.0.0)
endif()
string(REPLACE "." "," SG_VERSION_COMMAS "${SG_VERSION},0")
set(SG_VERSION_QUAD ${SG_VERSION}.0)
set(SG_WIN_SRC ${CMAKE_SOURCE_DIR}/shell/install/windows)
set(SG_ICON ${SG_NATIVE_GAME_DIR}/shooting-gallery.ico)
set(SG_MANIFEST ${CMAKE_BINARY_DIR}/shooting-gallery.manifest)
configure_file(${SG_WIN_SRC}/shooting-gallery.manifest ${SG_MANIFEST} @ONLY)
configure_file(${SG_WIN_SRC}/shooting-gallery.rc.in ${CMAKE_BINARY_DIR}/shooting-gallery.rc @ONLY)
# Notepad on an older Windows 10 wants CRLF.
configure_file(${SG_WIN_SRC}/LISEZ-MOI.txt ${CMAKE_BINARY_DIR}/LISEZ-MOI.txt @ONLY NEWLINE_STYLE WIN32)

target_sources(shooting-gallery PRIVATE ${CMAKE_BINARY_DIR}/shooting-gallery.rc)
set_source_files_properties(${CMAKE_BINARY_DIR}/shooting-gallery.rc PROPERTIES OBJECT_DEPENDS "${SG_ICON};${SG_MANIFEST}")
set_target_properties(shooting-gallery PROPERTIES WIN32_EXECUTABLE ON)

set(SG_PACKAGE shooting-gallery-${SG_VERSION}-win64)
set(SG_ZIP ${CMAKE_BINARY_DIR}/${SG_PACKAGE}.zip)
set(SG_SETUP ${CMAKE_BINARY_DIR}/${SG_PACKAGE}-setup.exe)
set(SG_STAGE ${CMAKE_BINARY_DIR}/package/${SG_PACKAGE})

# What the folder holds, and under which name.
set(SG_SHIPPED_FROM
  ${SG_GAME_DIR}/shooting-gallery.exe ${CMAKE_BINARY_DIR}/LISEZ-MOI.txt ${SG_BUNDLED_FONT}
  /usr/share/doc/fonts-dejavu-extra/copyright)
set(SG_SHIPPED_AS shooting-gallery.exe LISEZ-MOI.txt DejaVuSansCondensed-Bold.ttf DejaVu-LICENSE.txt)
foreach(name IN LISTS SG_RUNTIME_DLLS SG_ASSET_NAMES)
  list(APPEND SG_SHIPPED_FROM ${SG_GAME_DIR}/${name})
  list(APPEND SG_SHIPPED_AS ${name})
endforeach()
if(EXISTS ${CMAKE_SOURCE_DIR}/LICENSE)
  list(APPEND SG_SHIPPED_FROM ${CMAKE_SOURCE_DIR}/LICENSE)
  list(APPEND SG_SHIPPED_AS LICENSE.txt)
endif()

# The uninstaller removes exactly these files, so the player's Save.dat stays.
set(SG_FILELIST ${CMAKE_BINARY_DIR}/uninstall-files.nsh)
set(lines "")
foreach(name IN LISTS SG_SHIPPED_AS)
  string(APPEND lines "Delete \"$INSTDIR\\${name}\"\n")
endforeach()
file(CONFIGURE OUTPUT ${SG_FILELIST} CONTENT "${lines}")

add_custom_command(OUTPUT ${SG_ZIP}
  COMMAND ${CMAKE_COMMAND} -DSTAGE=${SG_STAGE} "-DFROM=${SG_SHIPPED_FROM}" "-DAS=${SG_SHIPPED_AS}"
          -DSTRIP=${SG_STRIP} -DZIP=${SG_ZIP} -P ${CMAKE_SOURCE_DIR}/cmake/windows-stage.cmake
  DEPENDS shooting-gallery sg_assets ${SG_SHIPPED_FROM} ${CMAKE_SOURCE_DIR}/cmake/windows-stage.cmake
  COMMENT "Packing ${SG_PACKAGE}.zip" VERBATIM)
add_custom_target(sg_zip ALL DEPENDS ${SG_ZIP})

find_program(SG_MAKENSIS makensis)
if(SG_MAKENSIS)
  add_custom_command(OUTPUT ${SG_SETUP}
    COMMAND ${CMAKE_COMMAND} -DSTAGE=${SG_STAGE} -DOUT=${CMAKE_BINARY_DIR}/package/size.nsh
            -P ${CMAKE_SOURCE_DIR}/cmake/windows-size.cmake
    COMMAND ${SG_MAKENSIS} -V2 -DVERSION=${SG_VERSION} -DSOURCE=${SG_STAGE} -DOUTFILE=${SG_SETUP}
            -DFILELIST=${SG_FILELIST} -DICON=${SG_ICON} -DSIZEFILE=${CMAKE_BINARY_DIR}/package/size.nsh
            ${SG_WIN_SRC}/installer.nsi
    DEPENDS ${SG_ZIP} ${SG_WIN_SRC}/installer.nsi ${SG_FILELIST} ${SG_ICON}
    COMMENT "Making ${SG_PACKAGE}-setup.exe" VERBATIM)
  add_custom_target(sg_installer ALL DEPENDS ${SG_SETUP})
  add_dependencies(sg_installer sg_zip)
else()
  message(STATUS "makensis not found: no installer (Debian's nsis)")
endif()
