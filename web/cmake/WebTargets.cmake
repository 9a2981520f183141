# The browser build of `printworks`: printworks.html (from web/shell.html), .js, .wasm, and .data
# with assets/ preloaded at PW_WEB_ASSETS_MOUNT. Included after the targets are defined.

# glm and the other header-only libraries, for every layer (glm reaches the game via Math.h).
target_link_libraries(pw_platform PUBLIC pw_web_headers)

# The page has its own entry point: WebMain.cpp replaces main.cpp in the program and leaves the
# app library.
get_target_property(_pw_app_sources pw_app SOURCES)
list(FILTER _pw_app_sources EXCLUDE REGEX ".*/WebMain\\.cpp$")
set_property(TARGET pw_app PROPERTY SOURCES ${_pw_app_sources})
set_property(TARGET printworks PROPERTY SOURCES ${CMAKE_SOURCE_DIR}/src/app/WebMain.cpp)

set(_pw_web_exports
  _main _pw_web_frames _pw_web_first_frame_ms _pw_web_frame_ms _pw_web_worker_axis _pw_web_money_text
  _pw_web_money _pw_web_add_money _pw_web_save _pw_web_persistent _pw_web_pending_syncs
  _pw_web_completed_syncs)
list(JOIN _pw_web_exports "," _pw_web_exports)

file(GLOB_RECURSE _pw_assets CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*)
set_target_properties(printworks PROPERTIES
  SUFFIX ".html"
  LINK_DEPENDS "${CMAKE_SOURCE_DIR}/web/shell.html;${CMAKE_SOURCE_DIR}/web/cmake/library-functions.json;${_pw_assets}")
target_link_options(printworks PRIVATE
  # WebGL2 only: the renderer needs GLES 3.0 (instancing, VAOs, GLSL ES 3.00).
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864
  -sENVIRONMENT=web
  # The shell stays as written (Debian's emcc cannot call its HTML minifier).
  -sMINIFY_HTML=0
  # The data folder is IndexedDB-backed (platform/WebStorage.cpp).
  -sFORCE_FILESYSTEM=1 -lidbfs.js
  "-sEXPORTED_FUNCTIONS=${_pw_web_exports}"
  "-sEXPORTED_RUNTIME_METHODS=ccall,cwrap,UTF8ToString"
  # SDL2's audio and event code call these JavaScript helpers, which Emscripten only links in when
  # asked (its own SDL2 port asks the same way). Read from a file: the names start with '$'.
  "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/web/cmake/library-functions.json"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@${PW_WEB_ASSETS_MOUNT}"
  "SHELL:--shell-file ${CMAKE_SOURCE_DIR}/web/shell.html")
