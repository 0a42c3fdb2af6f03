# Every outside library, found once; modules link the imported targets.

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(Boost 1.81.0 EXACT CONFIG REQUIRED
  COMPONENTS system thread chrono context filesystem json url iostreams program_options log stacktrace_basic)
# boost::future with continuations on executors; one setting for every unit, as the future's layout
# depends on it.
add_compile_definitions(BOOST_THREAD_PROVIDES_FUTURE BOOST_THREAD_PROVIDES_FUTURE_CONTINUATION
  BOOST_THREAD_PROVIDES_EXECUTORS BOOST_THREAD_USES_MOVE)
find_package(Protobuf REQUIRED)
find_package(gRPC CONFIG REQUIRED)
find_package(Qt6 6.4 REQUIRED COMPONENTS
  Core Gui Widgets Qml Quick QuickControls2 Svg Network Concurrent DBus OpenGL Multimedia Test
  LinguistTools)
qt_standard_project_setup()

pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(URIPARSER REQUIRED IMPORTED_TARGET liburiparser)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET liblz4)
pkg_check_modules(OPUS REQUIRED IMPORTED_TARGET opus)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavutil)

# msgpack-cxx is unpacked by scripts/setup outside the source tree (Debian's package pulls Boost 1.74).
set(RUDIV_DEPS_DIR "$ENV{HOME}/.cache/rudiv-deps" CACHE PATH "Unpacked header-only dependencies")
add_library(rudiv_msgpack INTERFACE)
target_include_directories(rudiv_msgpack SYSTEM INTERFACE ${RUDIV_DEPS_DIR}/msgpack/usr/include)
target_compile_definitions(rudiv_msgpack INTERFACE MSGPACK_NO_BOOST)
add_library(rudiv::msgpack ALIAS rudiv_msgpack)

# cereal bundles its own RapidJSON with changed assertion macros; anything that includes RapidJSON
# directly must agree with it.
add_library(rudiv_cereal INTERFACE)
target_compile_definitions(rudiv_cereal INTERFACE CEREAL_RAPIDJSON_HAS_STDSTRING=1)
add_library(rudiv::cereal ALIAS rudiv_cereal)

if(RUDIV_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(RUDIV_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
