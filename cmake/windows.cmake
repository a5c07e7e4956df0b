# The Windows build: libraries from the cross-built prefix (scripts/windows-libs.sh),
# the pictures and sounds from a native build's generator (SG_NATIVE_GAME_DIR).
enable_language(RC)
find_package(SDL2 CONFIG REQUIRED)
find_package(SDL2_ttf CONFIG REQUIRED)

# The game keeps its own main(); localtime_r comes with the POSIX names.
add_compile_definitions(SDL_MAIN_HANDLED NOMINMAX WIN32_LEAN_AND_MEAN _POSIX_THREAD_SAFE_FUNCTIONS=200112L)
# The C++ and thread runtimes go inside each program: only SDL's two DLLs ship beside it.
add_link_options(-static)
# Tests are listed when ctest runs, under Wine, not while building.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
# Wine in a prefix of this build's own, never the user's ~/.wine.
set(SG_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh ${SG_WINE_PREFIX})

set(SG_NATIVE_GAME_DIR "" CACHE PATH "A native build's program folder, with the generated pictures and sounds")
if(NOT EXISTS ${SG_NATIVE_GAME_DIR}/Menu1.bmp)
  message(FATAL_ERROR "SG_NATIVE_GAME_DIR must name a native build's game folder (build/game)")
endif()
set(SG_BUNDLED_FONT /usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf)
if(NOT EXISTS ${SG_BUNDLED_FONT})
  message(FATAL_ERROR "${SG_BUNDLED_FONT} is missing (Debian's fonts-dejavu-extra)")
endif()

set(SG_ASSET_NAMES
  Target1.bmp Target2.bmp Target3.bmp Bullets.bmp Mire.bmp back.bmp
  Mire2.bmp back2.bmp back22.bmp back21.bmp Menu1.bmp Menu2.bmp
  fire.wav reload.wav)
set(SG_RUNTIME_DLLS SDL2.dll SDL2_ttf.dll)
find_program(SG_STRIP NAMES x86_64-w64-mingw32-strip REQUIRED)

# Everything a Windows program of this build needs in its folder: the DLLs
# (stripped) and the bundled font; the game's folder also the pictures and sounds.
set(SG_RUNTIME_DIRS ${SG_GAME_DIR} ${CMAKE_BINARY_DIR}/tests)
set(SG_RUNTIME_FILES)
foreach(dir IN LISTS SG_RUNTIME_DIRS)
  foreach(dll IN LISTS SG_RUNTIME_DLLS)
    add_custom_command(OUTPUT ${dir}/${dll}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${SG_STRIP} --strip-unneeded -o ${dir}/${dll} ${SG_WIN_PREFIX}/bin/${dll}
      DEPENDS ${SG_WIN_PREFIX}/bin/${dll} VERBATIM)
    list(APPEND SG_RUNTIME_FILES ${dir}/${dll})
  endforeach()
  get_filename_component(font ${SG_BUNDLED_FONT} NAME)
  add_custom_command(OUTPUT ${dir}/${font}
    COMMAND ${CMAKE_COMMAND} -E copy ${SG_BUNDLED_FONT} ${dir}/${font} DEPENDS ${SG_BUNDLED_FONT} VERBATIM)
  list(APPEND SG_RUNTIME_FILES ${dir}/${font})
endforeach()
foreach(name IN LISTS SG_ASSET_NAMES)
  add_custom_command(OUTPUT ${SG_GAME_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${SG_NATIVE_GAME_DIR}/${name} ${SG_GAME_DIR}/${name}
    DEPENDS ${SG_NATIVE_GAME_DIR}/${name} VERBATIM)
  list(APPEND SG_RUNTIME_FILES ${SG_GAME_DIR}/${name})
endforeach()
add_custom_target(sg_assets ALL DEPENDS ${SG_RUNTIME_FILES})
