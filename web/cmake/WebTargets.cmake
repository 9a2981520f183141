# The browser build of `printworks`: printworks.html (from web/shell.html), .js, .wasm, and .data
# with assets/ preloaded at PW_WEB_ASSETS_MOUNT. Included after the targets are defined.

# glm and the other header-only libraries, for every layer (glm reaches the game via Math.h).
target_link_libraries(pw_platform PUBLIC pw_web_headers)

# The only sources that catch exceptions (web/cmake/WebDeps.cmake says why the others do not):
# a chained step that throws is logged and the chain stops; bad command-line flags get a message.
set(_pw_web_catching ${CMAKE_SOURCE_DIR}/src/util/UtilScript.cpp ${CMAKE_SOURCE_DIR}/src/app/App.cpp)
set_source_files_properties(${_pw_web_catching} PROPERTIES COMPILE_OPTIONS -fexceptions)
# A C++ catch anywhere else would never run in the page: refuse to configure instead.
file(GLOB_RECURSE _pw_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.h)
foreach(_src ${_pw_sources})
  if(NOT _src IN_LIST _pw_web_catching)
    file(STRINGS ${_src} _catches REGEX "catch \\((const |\\.\\.\\.)")
    if(_catches)
      message(FATAL_ERROR "${_src} catches an exception, which the page's build only does in the files "
                          "listed in web/cmake/WebTargets.cmake (_pw_web_catching): add it there")
    endif()
  endif()
endforeach()

# The page has its own entry point: WebMain.cpp replaces main.cpp in the program and leaves the
# app library.
get_target_property(_pw_app_sources pw_app SOURCES)
list(FILTER _pw_app_sources EXCLUDE REGEX ".*/WebMain\\.cpp$")
set_property(TARGET pw_app PROPERTY SOURCES ${_pw_app_sources})
set_property(TARGET printworks PROPERTY SOURCES ${CMAKE_SOURCE_DIR}/src/app/WebMain.cpp)

set(_pw_web_exports
  _main _pw_web_frames _pw_web_first_frame_ms _pw_web_frame_ms _pw_web_worker_axis _pw_web_money_text
  _pw_web_money _pw_web_add_money _pw_web_save _pw_web_persistent _pw_web_pending_syncs
  _pw_web_completed_syncs _pw_web_profile _pw_web_set_vibration _pw_web_vibrate _pw_web_paused _pw_web_layout _pw_web_start_phases)
list(JOIN _pw_web_exports "," _pw_web_exports)

file(GLOB_RECURSE _pw_assets CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*)

# The page downloads the UI fonts cut down to the characters the game shows (web/tools/subset-fonts.mjs);
# they replace the full fonts at the same place in the preloaded assets.
set(_pw_web_fonts_dir "${CMAKE_BINARY_DIR}/fonts")
set(_pw_web_fonts "${_pw_web_fonts_dir}/DejaVuSans.ttf" "${_pw_web_fonts_dir}/DejaVuSans-Bold.ttf")
file(GLOB _pw_text_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/localization/*.json
     ${CMAKE_SOURCE_DIR}/assets/scenes/*.json ${CMAKE_SOURCE_DIR}/assets/fonts/*.ttf)
add_custom_command(OUTPUT ${_pw_web_fonts}
  COMMAND node ${CMAKE_SOURCE_DIR}/web/tools/subset-fonts.mjs ${CMAKE_SOURCE_DIR}/assets ${_pw_web_fonts_dir}
  DEPENDS ${_pw_text_sources} ${CMAKE_SOURCE_DIR}/web/tools/subset-fonts.mjs
  COMMENT "Subsetting the UI fonts for the page")
add_custom_target(pw_web_fonts DEPENDS ${_pw_web_fonts})
add_dependencies(printworks pw_web_fonts)

# The JSON assets go into the package without their indentation (web/tools/compact-json.mjs), at
# the same places.
set(_pw_web_json_dir "${CMAKE_BINARY_DIR}/json")
file(GLOB_RECURSE _pw_json_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*.json)
set(_pw_web_json "")
foreach(_src ${_pw_json_sources})
  file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR}/assets ${_src})
  list(APPEND _pw_web_json "${_pw_web_json_dir}/${_rel}")
endforeach()
add_custom_command(OUTPUT ${_pw_web_json}
  COMMAND node ${CMAKE_SOURCE_DIR}/web/tools/compact-json.mjs ${CMAKE_SOURCE_DIR}/assets ${_pw_web_json_dir}
  DEPENDS ${_pw_json_sources} ${CMAKE_SOURCE_DIR}/web/tools/compact-json.mjs
  COMMENT "Compacting the JSON assets for the page")
add_custom_target(pw_web_json DEPENDS ${_pw_web_json})
add_dependencies(printworks pw_web_json)

set_target_properties(printworks PROPERTIES
  SUFFIX ".html"
  LINK_DEPENDS "${CMAKE_SOURCE_DIR}/web/shell.html;${CMAKE_SOURCE_DIR}/web/library.js;${CMAKE_SOURCE_DIR}/web/post.js;${CMAKE_SOURCE_DIR}/web/sw.template.js;${CMAKE_SOURCE_DIR}/web/tools/postbuild.mjs;${CMAKE_SOURCE_DIR}/web/tools/icons.mjs;${CMAKE_SOURCE_DIR}/web/cmake/library-functions.json;${_pw_assets};${_pw_web_fonts};${_pw_web_json}")
target_link_options(printworks PRIVATE
  # WebGL2 only: the renderer needs GLES 3.0 (instancing, VAOs, GLSL ES 3.00).
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  # The page makes the context while the code compiles (web/shell.html, prepareGraphics).
  -sGL_PREINITIALIZED_CONTEXT=1
  # No WebGL extension is switched on: the renderer uses WebGL2's core only (web/shell.html).
  -sGL_SUPPORT_AUTOMATIC_ENABLE_EXTENSIONS=0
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
  "SHELL:--js-library ${CMAKE_SOURCE_DIR}/web/library.js"
  # The saved game's folder starts loading from IndexedDB as the script loads (web/post.js).
  "SHELL:--post-js ${CMAKE_SOURCE_DIR}/web/post.js"
  "SHELL:--exclude-file ${CMAKE_SOURCE_DIR}/assets/fonts/*.ttf"
  "SHELL:--exclude-file ${CMAKE_SOURCE_DIR}/assets/*.json"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@${PW_WEB_ASSETS_MOUNT}"
  "SHELL:--preload-file ${_pw_web_json_dir}@${PW_WEB_ASSETS_MOUNT}"
  "SHELL:--preload-file ${_pw_web_fonts_dir}/DejaVuSans.ttf@${PW_WEB_ASSETS_MOUNT}/fonts/DejaVuSans.ttf"
  "SHELL:--preload-file ${_pw_web_fonts_dir}/DejaVuSans-Bold.ttf@${PW_WEB_ASSETS_MOUNT}/fonts/DejaVuSans-Bold.ttf"
  "SHELL:--shell-file ${CMAKE_SOURCE_DIR}/web/shell.html")

# Icons, manifest, service worker (versioned by content), .br / .gz copies and the size report.
add_custom_command(TARGET printworks POST_BUILD
  COMMAND node ${CMAKE_SOURCE_DIR}/web/tools/postbuild.mjs ${CMAKE_BINARY_DIR}
  COMMENT "Icons, manifest, service worker and compressed copies of the page")
