include(GoogleTest)

# One static library per module, one line per test, one line per benchmark.

# Compiles are bounded by memory, not only by cores: most translation units need 1-2 GB, but the
# calls core's engine, state and event sources need 4-5 GB each, and a cold build at one job per
# core would run the machine out of memory.
cmake_host_system_information(RESULT rudiv_memory_mib QUERY TOTAL_PHYSICAL_MEMORY)
math(EXPR rudiv_light_jobs "${rudiv_memory_mib} / 2500")
math(EXPR rudiv_heavy_jobs "${rudiv_memory_mib} / 8000")
if(rudiv_light_jobs LESS 2)
  set(rudiv_light_jobs 2)
endif()
if(rudiv_heavy_jobs LESS 1)
  set(rudiv_heavy_jobs 1)
endif()
set_property(GLOBAL APPEND PROPERTY JOB_POOLS rudiv_compile=${rudiv_light_jobs} rudiv_heavy_compile=${rudiv_heavy_jobs})
set(CMAKE_JOB_POOL_COMPILE rudiv_compile)

function(rudiv_job_pool target)
  file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(dir MATCHES "^(src/core/(state|engine|events)|src/sdk/core|bench/(state|call_setup))")
    set_property(TARGET ${target} PROPERTY JOB_POOL_COMPILE rudiv_heavy_compile)
  endif()
endfunction()

# rudiv_add_module(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# Creates the static library rudiv_<name> (alias rudiv::<name>); include/ is public when present.
function(rudiv_add_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(rudiv_${name} STATIC ${ARG_SOURCES})
  add_library(rudiv::${name} ALIAS rudiv_${name})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_include_directories(rudiv_${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  endif()
  target_include_directories(rudiv_${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(rudiv_${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  rudiv_job_pool(rudiv_${name})
endfunction()

# rudiv_add_deliverable(<target> <output name> SOURCES ... LIBS ... [NAMESPACES ...] [C_NAMES ...])
# A shipped shared library: versioned, exporting only what its sources mark for export, and of that
# only the names of its own C++ NAMESPACES (with their classes' vtables, typeinfo and thunks) and
# its C_NAMES (glob patterns, "<output name>_*" when not given).
# -fvisibility=hidden alone is not enough: the standard library, Boost and spdlog declare their
# namespaces or classes visible, so every template of theirs that the library and its static modules
# instantiate would be exported too: a larger ABI, and a host built against other versions of those
# headers could have its own uses bound to the library's copies. A version script makes the rest local.
function(rudiv_add_deliverable target output)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;NAMESPACES;C_NAMES" ${ARGN})
  if(NOT ARG_C_NAMES)
    set(ARG_C_NAMES "${output}_*")
  endif()
  add_library(${target} SHARED ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${output}
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  target_compile_definitions(${target} PRIVATE RUDIV_BUILDING_${target})

  # Patterns in extern "C++" match demangled names; "?" stands for the spaces, which the version
  # script syntax does not allow in a pattern.
  set(globals "")
  foreach(name IN LISTS ARG_C_NAMES)
    string(APPEND globals "    ${name};\n")
  endforeach()
  if(ARG_NAMESPACES)
    string(APPEND globals "    extern \"C++\" {\n")
    foreach(ns IN LISTS ARG_NAMESPACES)
      foreach(prefix "" "typeinfo?for?" "typeinfo?name?for?" "vtable?for?" "VTT?for?"
                     "construction?vtable?for?*-in-" "non-virtual?thunk?to?" "virtual?thunk?to?"
                     "covariant?return?thunk?to?")
        string(APPEND globals "      ${prefix}${ns}::*;\n")
      endforeach()
    endforeach()
    string(APPEND globals "    };\n")
  endif()
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.exports.map)
  file(CONFIGURE OUTPUT ${script} CONTENT "{\n  global:\n${globals}  local:\n    *;\n};\n" @ONLY)
  target_link_options(${target} PRIVATE "LINKER:--version-script=${script}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})

  # What the export check (tests/smoke/exports) holds each library to.
  set_target_properties(${target} PROPERTIES
    RUDIV_EXPORT_NAMESPACES "${ARG_NAMESPACES}"
    RUDIV_EXPORT_C_NAMES "${ARG_C_NAMES}")
  set_property(GLOBAL APPEND PROPERTY RUDIV_DELIVERABLES ${target})
endfunction()

# rudiv_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s] [ENV VAR=value] [LOCK resource])
# LOCK keeps the program's cases from running beside other tests that hold the same resource.
# A GoogleTest program; ctest lists each of its cases (found when ctest runs, not at build time)
# under the given labels.
function(rudiv_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT;LOCK" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  if(NOT RUDIV_BUILD_TESTS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  rudiv_job_pool(${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set(test_data ${CMAKE_CURRENT_SOURCE_DIR}/data)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/data)
    set(test_data ${CMAKE_CURRENT_SOURCE_DIR}/tests/data)
  endif()
  # ctest's discovery flattens an ENVIRONMENT list, so the common variables are set by the program
  # itself before main; a variable already in the environment wins.
  set(env_source ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cpp)
  file(GENERATE OUTPUT ${env_source} CONTENT "#include <cstdlib>
namespace {
const bool environmentSet = [] {
    setenv(\"QT_QPA_PLATFORM\", \"offscreen\", 0);
    setenv(\"RUDIV_TEST_DATA\", \"${test_data}\", 0);
    setenv(\"RUDIV_BINARY_DIR\", \"${CMAKE_BINARY_DIR}\", 0);
    return true;
}();
}
")
  target_sources(${name} PRIVATE ${env_source})
  set(extra_properties)
  if(ARG_ENV)
    list(APPEND extra_properties ENVIRONMENT "${ARG_ENV}")
  endif()
  if(ARG_LOCK)
    list(APPEND extra_properties RESOURCE_LOCK ${ARG_LOCK})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    TEST_PREFIX "${name}."
    PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT} ${extra_properties})
endfunction()

# rudiv_add_bench(<name> SOURCES ... [LIBS ...]): built by the test build, run by scripts/bench.
function(rudiv_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT RUDIV_BUILD_BENCH)
    return()
  endif()
  add_executable(bench_${name} ${ARG_SOURCES})
  target_link_libraries(bench_${name} PRIVATE ${ARG_LIBS} benchmark::benchmark_main)
  set_target_properties(bench_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  rudiv_job_pool(bench_${name})
endfunction()
