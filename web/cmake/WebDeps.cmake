# Third-party libraries of the browser build (Emscripten), as imported targets with the same
# names the desktop build gets from find_package / pkg_check_modules, so the target definitions
# in CMakeLists.txt stay the same for both.
#
#   Box2D, nettle, SDL2     static WebAssembly libraries built by scripts/setup-web
#   nlohmann-json, glm, stb, CLI11   Debian's headers through a folder of symlinks
#   epoxy                   web/include: GL entry points map straight onto WebGL2 (GLES 3.0)
#   EGL                     Emscripten's own EGL
#   curl, threads           none: the web GET reports "not available", and the build has no threads
# The same default as scripts/setup-web: $PW_WEB_CACHE, else .cache/web in the repository.
if(DEFINED ENV{PW_WEB_CACHE})
  set(_pw_web_cache_default "$ENV{PW_WEB_CACHE}")
else()
  set(_pw_web_cache_default "${CMAKE_SOURCE_DIR}/.cache/web")
endif()
set(PW_WEB_CACHE "${_pw_web_cache_default}" CACHE PATH "Library cache made by scripts/setup-web")
set(PW_WEB_SYSROOT "${PW_WEB_CACHE}/sysroot")
set(PW_WEB_HEADERS "${PW_WEB_CACHE}/headers")

foreach(lib libbox2d.a libnettle.a libSDL2.a)
  if(NOT EXISTS "${PW_WEB_SYSROOT}/lib/${lib}")
    message(FATAL_ERROR "${PW_WEB_SYSROOT}/lib/${lib} is missing: run scripts/setup-web first")
  endif()
endforeach()
foreach(dir nlohmann glm stb CLI)
  if(NOT EXISTS "${PW_WEB_HEADERS}/${dir}")
    message(FATAL_ERROR "${PW_WEB_HEADERS}/${dir} is missing: run scripts/setup-web first")
  endif()
endforeach()

function(pw_web_library name)
  cmake_parse_arguments(A "" "" "INCLUDES;LIBS" ${ARGN})
  add_library(${name} INTERFACE IMPORTED)
  if(A_INCLUDES)
    set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${A_INCLUDES}"
                                             INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${A_INCLUDES}")
  endif()
  if(A_LIBS)
    set_target_properties(${name} PROPERTIES INTERFACE_LINK_LIBRARIES "${A_LIBS}")
  endif()
endfunction()

pw_web_library(Threads::Threads)
pw_web_library(CURL::libcurl)
pw_web_library(PkgConfig::EGL)
pw_web_library(nlohmann_json::nlohmann_json INCLUDES "${PW_WEB_HEADERS}")
pw_web_library(CLI11::CLI11 INCLUDES "${PW_WEB_HEADERS}")
pw_web_library(PkgConfig::EPOXY INCLUDES "${CMAKE_SOURCE_DIR}/web/include")
pw_web_library(PkgConfig::BOX2D INCLUDES "${PW_WEB_SYSROOT}/include" LIBS "${PW_WEB_SYSROOT}/lib/libbox2d.a")
pw_web_library(PkgConfig::NETTLE INCLUDES "${PW_WEB_SYSROOT}/include" LIBS "${PW_WEB_SYSROOT}/lib/libnettle.a")
# <SDL.h> and <SDL2/SDL.h> are both in use.
pw_web_library(PkgConfig::SDL2 INCLUDES "${PW_WEB_SYSROOT}/include;${PW_WEB_SYSROOT}/include/SDL2"
               LIBS "${PW_WEB_SYSROOT}/lib/libSDL2.a")
# glm reaches the game through platform/Math.h, so every layer sees this folder (only the
# symlinked header-only libraries are in it).
pw_web_library(pw_web_headers INCLUDES "${PW_WEB_HEADERS}")

# emcc's JavaScript passes (optimiser, minifier) load Node modules from Debian's folder. The
# link step sets NODE_PATH itself, so a plain `cmake --build` works from any shell.
if(EXISTS /usr/share/nodejs)
  set(_pw_node_path "/usr/share/nodejs")
  if(DEFINED ENV{NODE_PATH} AND NOT "$ENV{NODE_PATH}" STREQUAL "/usr/share/nodejs")
    set(_pw_node_path "$ENV{NODE_PATH}:/usr/share/nodejs")
  endif()
  set(CMAKE_C_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${_pw_node_path})
  set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${_pw_node_path})
endif()

# Exceptions: Emscripten catches them only in code compiled with -fexceptions, and there every
# call that might throw goes out to JavaScript and back (an invoke_* wrapper), which made the
# whole program several times slower to start. So only the files that catch are compiled so
# (web/cmake/WebTargets.cmake lists them); the rest still throws (an uncaught exception ends
# the program as before) but never catches, and runs no destructors on an exception's way out
# to a catch in those files (a chained step that fails may leak what it held). The JSON readers
# learn their errors without throwing (platform/detail/JsonError.h). The link enables catching
# for the files that do.
add_link_options(-fexceptions)
# libc++ 13 has coroutines only as <experimental/coroutine> (platform/Coro.h picks it); clang 14
# warns at every co_await that this header goes away in LLVM 15.
add_compile_options(-Wno-deprecated-experimental-coroutine)

# Where --preload-file mounts assets/ in the browser's file system.
set(PW_WEB_ASSETS_MOUNT "/assets")
