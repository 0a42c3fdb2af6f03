# Compiler flags, ccache and sanitizers shared by every target.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  # The cache settings travel with the launcher, so builds started by ctest (the fuzz targets) or by
  # hand share the cache that scripts/build fills, whichever folder the clone is in.
  if(DEFINED ENV{CCACHE_DIR})
    set(RUDIV_CCACHE_DIR $ENV{CCACHE_DIR})
  else()
    set(RUDIV_CCACHE_DIR $ENV{HOME}/.cache/rudiv-ccache)
  endif()
  set(CCACHE_PROGRAM
      ${CMAKE_COMMAND} -E env CCACHE_DIR=${RUDIV_CCACHE_DIR} CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
      CCACHE_NOHASHDIR=true
      "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
      CCACHE_COMPILERCHECK=content CCACHE_MAXSIZE=20G ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

# Line tables only: enough for stack traces, small enough to keep the cache and links fast.
set(CMAKE_CXX_FLAGS_DEBUG "-O0 -g1")
set(CMAKE_C_FLAGS_DEBUG "-O0 -g1")

# Paths in objects relative to the source root, so that a clone in another folder hits the cache.
add_compile_options(
  -fdebug-prefix-map=${CMAKE_SOURCE_DIR}=.
  -fmacro-prefix-map=${CMAKE_SOURCE_DIR}=.
  -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)

# Qt's `emit` and friends clash with WebRTC's and Boost's identifiers.
add_compile_definitions(QT_NO_KEYWORDS MSGPACK_NO_BOOST)

if(RUDIV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Shared libraries refuse undefined symbols so that a missing link shows at build time.
set(CMAKE_SHARED_LINKER_FLAGS "${CMAKE_SHARED_LINKER_FLAGS} -Wl,--no-undefined")
