# libFuzzer targets. They need clang, while the project may be built with GCC, so a fuzzer is
# compiled by clang++ directly from its modules' sources, and only when its build test asks for it:
# the normal build never compiles it. rudiv_add_fuzzer(<name> ...) makes the target <name>er and two
# tests: <name>_build (a fixture) and <name>, which runs the fuzzer for RUDIV_FUZZ_SECONDS on a
# fresh corpus grown from the seeds.

set(RUDIV_FUZZ_SECONDS 25 CACHE STRING "How long each fuzz test runs its fuzzer")

find_program(RUDIV_FUZZ_CXX NAMES clang++ clang++-16 clang++-15 clang++-14)
if(RUDIV_FUZZ_CXX AND NOT DEFINED CACHE{RUDIV_FUZZ_CXX_WORKS})
  set(probe ${CMAKE_BINARY_DIR}/fuzz_probe)
  file(WRITE ${probe}.cpp
    "#include <cstddef>\n#include <cstdint>\n"
    "extern \"C\" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }\n")
  execute_process(
    COMMAND ${RUDIV_FUZZ_CXX} -std=c++20 -fsanitize=fuzzer,address,undefined ${probe}.cpp -o ${probe}
    RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
  if(probe_result EQUAL 0)
    set(works ON)
  else()
    set(works OFF)
  endif()
  set(RUDIV_FUZZ_CXX_WORKS ${works} CACHE BOOL "clang++ builds libFuzzer targets")
endif()

# rudiv_add_fuzzer(<name> SOURCE <file> MODULES <module targets...> DICT <file> SEEDS <folders...>
#                  [LABELS ...] [IGNORELIST <file>] [HEADER_LIBS <interface targets...>]
#                  [EXTRA_SOURCES <files...>])
# The modules' sources are compiled into the fuzzer with their include folders; they may use
# spdlog, fmt, cereal and Boost's headers, and the header-only HEADER_LIBS (their include folders
# and definitions).
function(rudiv_add_fuzzer name)
  cmake_parse_arguments(ARG "" "SOURCE;DICT;IGNORELIST" "MODULES;SEEDS;LABELS;HEADER_LIBS;EXTRA_SOURCES" ${ARGN})
  if(NOT RUDIV_FUZZ_CXX)
    message(STATUS "${name}: no clang++, fuzz test left out")
    return()
  endif()
  if(NOT RUDIV_FUZZ_CXX_WORKS)
    message(STATUS "${name}: ${RUDIV_FUZZ_CXX} cannot build libFuzzer targets, fuzz test left out")
    return()
  endif()
  if(NOT ARG_IGNORELIST)
    set(ARG_IGNORELIST ${PROJECT_SOURCE_DIR}/cmake/fuzz_sanitizer_ignore.txt)
  endif()

  set(sources ${ARG_SOURCE} ${ARG_EXTRA_SOURCES})
  set(includes -I${PROJECT_SOURCE_DIR}/src/foundation/include)
  foreach(module IN LISTS ARG_MODULES)
    get_target_property(module_dir ${module} SOURCE_DIR)
    get_target_property(module_sources ${module} SOURCES)
    foreach(source IN LISTS module_sources)
      list(APPEND sources ${module_dir}/${source})
    endforeach()
    list(APPEND includes -I${module_dir}/include -I${module_dir})
  endforeach()

  foreach(library IN LISTS ARG_HEADER_LIBS)
    get_target_property(library_includes ${library} INTERFACE_INCLUDE_DIRECTORIES)
    foreach(dir IN LISTS library_includes)
      list(APPEND includes -isystem ${dir})
    endforeach()
    get_target_property(library_definitions ${library} INTERFACE_COMPILE_DEFINITIONS)
    if(library_definitions)
      foreach(definition IN LISTS library_definitions)
        list(APPEND includes -D${definition})
      endforeach()
    endif()
  endforeach()

  set(flags -std=c++20 -O1 -g -fno-omit-frame-pointer
            -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
            -fsanitize-ignorelist=${ARG_IGNORELIST} ${includes})
  # The libraries' own definitions (spdlog's compiled-library mode, for one) must match.
  foreach(library spdlog::spdlog fmt::fmt rudiv_cereal)
    set(definitions "$<TARGET_PROPERTY:${library},INTERFACE_COMPILE_DEFINITIONS>")
    list(APPEND flags "$<$<BOOL:${definitions}>:-D$<JOIN:${definitions},$<SEMICOLON>-D>>")
  endforeach()
  set(launcher)
  if(CCACHE_PROGRAM)
    set(launcher ${CCACHE_PROGRAM})
  endif()

  set(objects)
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH object_name ${PROJECT_SOURCE_DIR} ${source})
    string(REPLACE "/" "_" object_name ${object_name})
    set(object ${CMAKE_CURRENT_BINARY_DIR}/objects/${object_name}.o)
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${launcher} ${RUDIV_FUZZ_CXX} ${flags} -MD -MF ${object}.d -c ${source} -o ${object}
      DEPENDS ${source} ${ARG_IGNORELIST}
      DEPFILE ${object}.d
      COMMAND_EXPAND_LISTS
      COMMENT "Building fuzz object ${object_name}")
    list(APPEND objects ${object})
  endforeach()

  set(target ${name}er)
  set(fuzzer ${CMAKE_CURRENT_BINARY_DIR}/bin/${target})
  add_custom_command(
    OUTPUT ${fuzzer}
    COMMAND ${RUDIV_FUZZ_CXX} -fsanitize=fuzzer,address,undefined ${objects} -o ${fuzzer}
            $<TARGET_FILE:spdlog::spdlog> $<TARGET_FILE:fmt::fmt> -pthread
    DEPENDS ${objects}
    COMMENT "Linking ${target}")
  add_custom_target(${target} DEPENDS ${fuzzer})

  add_test(NAME ${name}_build COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${target})
  # Two ninja runs in one build folder at once can fail on its shared logs: one build at a time.
  set_tests_properties(${name}_build PROPERTIES FIXTURES_SETUP ${name} LABELS "${ARG_LABELS}" TIMEOUT 900
                                                RESOURCE_LOCK rudiv_build_folder)

  string(JOIN "|" seeds ${ARG_SEEDS})
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND}
                   -DFUZZER=${fuzzer}
                   -DWORK=${CMAKE_CURRENT_BINARY_DIR}/run
                   -DDICT=${ARG_DICT}
                   -DSECONDS=${RUDIV_FUZZ_SECONDS}
                   "-DSEEDS=${seeds}"
                   -P ${PROJECT_SOURCE_DIR}/cmake/run_fuzzer.cmake)
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED ${name} LABELS "${ARG_LABELS}" TIMEOUT 300)
endfunction()
