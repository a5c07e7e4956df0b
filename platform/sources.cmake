# sg_platform's own files, the same for every host and system; the desktop
# build (platform/CMakeLists.txt) and the browser build (platform/web/) each
# add the files of system/ that theirs needs.
set(SG_PLATFORM_SOURCES devices.cpp files.cpp replay.cpp safe_file.cpp surface.cpp text.cpp)
# The pure drawing helpers; the PNG writer beside them needs zlib and only
# serves the tools and tests.
set(SG_ART_SOURCES palette.cpp icon.cpp)
list(TRANSFORM SG_PLATFORM_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
list(TRANSFORM SG_ART_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
