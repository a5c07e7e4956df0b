# The site as an app a phone installs: its manifest, icons, favicon, and a
# service worker that keeps every file of the site for playing offline.
set(SG_WEB_SITE ${CMAKE_BINARY_DIR}/site)
set(SG_WEB_APP_FILES)
foreach(pair "${CMAKE_CURRENT_SOURCE_DIR}/shooting-gallery.webmanifest=shooting-gallery.webmanifest"
             "${SG_WEB_ASSETS}/icon-192.png=icon-192.png" "${SG_WEB_ASSETS}/icon-512.png=icon-512.png"
             "${SG_WEB_ASSETS}/shooting-gallery.ico=favicon.ico")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 from)
  list(GET pair 1 to)
  add_custom_command(OUTPUT ${SG_WEB_SITE}/${to}
    COMMAND ${CMAKE_COMMAND} -E copy ${from} ${SG_WEB_SITE}/${to}
    DEPENDS ${from} VERBATIM)
  list(APPEND SG_WEB_APP_FILES ${SG_WEB_SITE}/${to})
endforeach()

# Written last, from whatever the site holds by then.
set(SG_WEB_SW ${CMAKE_CURRENT_SOURCE_DIR}/sw.js.in)
add_custom_command(
  OUTPUT ${SG_WEB_SITE}/sw.js
  COMMAND ${CMAKE_COMMAND} -DSITE=${SG_WEB_SITE} -DTEMPLATE=${SG_WEB_SW} -P ${CMAKE_CURRENT_SOURCE_DIR}/sw.cmake
  DEPENDS ${SG_WEB_SW} ${CMAKE_CURRENT_SOURCE_DIR}/sw.cmake ${SG_WEB_APP_FILES} ${SG_WEB_SITE}/index.html sg_web_site
  VERBATIM)
add_custom_target(sg_web_app ALL DEPENDS ${SG_WEB_SITE}/sw.js)
# The page first, so that its rule never runs twice at once.
add_dependencies(sg_web_app sg_web_pages)

# Compressed copies beside the large files, for a host that serves them in
# their place (Content-Encoding): gzip always, brotli where it is installed.
find_program(SG_BROTLI brotli)
set(SG_WEB_PACKED)
foreach(name shooting-gallery.wasm shooting-gallery.data shooting-gallery.js index.html)
  set(commands COMMAND gzip -9 -n -k -f ${SG_WEB_SITE}/${name})
  set(outputs ${SG_WEB_SITE}/${name}.gz)
  if(SG_BROTLI)
    list(APPEND commands COMMAND ${SG_BROTLI} -q 11 -k -f ${SG_WEB_SITE}/${name})
    list(APPEND outputs ${SG_WEB_SITE}/${name}.br)
  endif()
  add_custom_command(OUTPUT ${outputs} ${commands} DEPENDS ${SG_WEB_SITE}/sw.js VERBATIM)
  list(APPEND SG_WEB_PACKED ${outputs})
endforeach()
add_custom_target(sg_web_packed ALL DEPENDS ${SG_WEB_PACKED})
# After the worker, so that its rule never runs twice at once.
add_dependencies(sg_web_packed sg_web_app)
