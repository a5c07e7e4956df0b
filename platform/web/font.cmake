# The page's font cut down to the characters the game can draw: those of
# every literal in the game's own folders. The cut fails on one the font lacks.
# Sets SG_WEB_GAME_FONT, made by the target sg_web_font.
get_target_property(sg_game_sources sg_game SOURCES)
foreach(s ${sg_game_sources})
  get_filename_component(d ${PROJECT_SOURCE_DIR}/${s} DIRECTORY)
  file(GLOB texts CONFIGURE_DEPENDS ${d}/*.cpp ${d}/*.h)
  list(APPEND SG_WEB_TEXTS ${texts})
endforeach()
list(REMOVE_DUPLICATES SG_WEB_TEXTS)
set(SG_WEB_GAME_FONT ${CMAKE_BINARY_DIR}/game.ttf)
add_custom_command(OUTPUT ${SG_WEB_GAME_FONT}
  COMMAND ${PROJECT_SOURCE_DIR}/tools/subset_font.py ${SG_WEB_FONT} ${SG_WEB_GAME_FONT} ${SG_WEB_TEXTS}
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/subset_font.py ${SG_WEB_FONT} ${SG_WEB_TEXTS} VERBATIM)
add_custom_target(sg_web_font DEPENDS ${SG_WEB_GAME_FONT})
