# sg_platform's own files, the same for every host and system; the desktop
# build (platform/CMakeLists.txt) and the browser build (platform/web/) each
# add their system's row of the table below.
set(SG_PLATFORM_SOURCES devices.cpp files.cpp replay.cpp safe_file.cpp surface.cpp text.cpp)
# The pure drawing helpers; the PNG writer beside them needs zlib and only
# serves the tools and tests.
set(SG_ART_SOURCES palette.cpp icon.cpp)
list(TRANSFORM SG_PLATFORM_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
list(TRANSFORM SG_ART_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)

# What each system takes from system/: one file per concern, named
# <header>_<system>.cpp. The game's own PipeWire stream is added where
# PipeWire's headers are (platform/CMakeLists.txt).
set(SG_SYSTEM_windows safe_file_windows font_lookup_windows library_windows files_windows program_folder_windows
    gpu_windows windows_text utf8_locale_windows error_box_none compose_windows data_folder_windows
    sound_server_windows hang_up_windows window_system_none local_time_windows folder_list_windows
    command_line_windows)
set(SG_SYSTEM_posix safe_file_posix font_lookup_fontconfig library_posix files_posix program_folder_posix gpu_posix
    utf8_locale_posix data_folder_xdg data_folder_posix compose_posix sound_server_posix hang_up_posix
    window_system_x11 window_system_wayland error_box_none file_lock_posix local_time_posix folder_list_posix
    command_line_posix)
set(SG_SYSTEM_linux ${SG_SYSTEM_posix})
list(TRANSFORM SG_SYSTEM_linux REPLACE "^error_box_none$" "error_box_linux")
# The browser: the best scores and the shooting log stay in the page's own
# folder, in the browser's storage, and the face is the one the page carries;
# its lock between tabs is the page's own (platform/web/file_lock.cpp).
set(SG_SYSTEM_web safe_file_posix files_posix data_folder_web data_folder_posix font_lookup_bundled hang_up_posix
    folder_list_posix)
foreach(system windows posix linux web)
  list(TRANSFORM SG_SYSTEM_${system} PREPEND ${CMAKE_CURRENT_LIST_DIR}/system/)
  list(TRANSFORM SG_SYSTEM_${system} APPEND .cpp)
endforeach()
