# Shared settings and the one function every library folder calls.

add_library(pilvar_warnings INTERFACE)
target_compile_options(pilvar_warnings INTERFACE -Wall -Wextra
  $<$<BOOL:${PILVAR_WERROR}>:-Werror>)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND PILVAR_SANITIZE)
  # g++ 12 under the sanitizers reports values moved through nested variants
  # as maybe uninitialized; clang's sanitized CI build still checks this code.
  target_compile_options(pilvar_warnings INTERFACE -Wno-maybe-uninitialized)
endif()

# Output must be the same bytes on every build: no contraction of multiplies
# and adds into fused operations (the colour conversions write their one
# fused step out), and never fast-math. Set for every file, not per file, so
# that no file leaves its unity batch for it.
add_compile_options(-ffp-contract=off)

add_library(pilvar_sanitizers INTERFACE)
if(PILVAR_SANITIZE STREQUAL "thread")
  if(PILVAR_FUZZ)
    message(FATAL_ERROR "ThreadSanitizer does not combine with the fuzz build's sanitizers")
  endif()
  target_compile_options(pilvar_sanitizers INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(pilvar_sanitizers INTERFACE -fsanitize=thread)
  # The pool's hand-overs made visible to the sanitizer (scripts/tsan_pool.c):
  # the inlined templates announce them, and the collector loaded into each
  # test run turns them into edges, with those of the pool's task memory and
  # waits. The suppressions then keep back none of the pool's templates, so a
  # race on the program's data shows.
  target_compile_definitions(pilvar_sanitizers INTERFACE TBB_USE_PROFILING_TOOLS=2)
  add_library(pilvar_tsan_pool SHARED ${PROJECT_SOURCE_DIR}/scripts/tsan_pool.c)
  target_link_libraries(pilvar_tsan_pool PRIVATE ${CMAKE_DL_LIBS})
  # A task's exception passes its wrappers on the way to the waiting thread.
  target_compile_options(pilvar_tsan_pool PRIVATE -fexceptions)
  # Ahead of the pool's library on every link line, so that its `enqueue`
  # is the one the program calls; needed even where nothing names it.
  target_link_options(pilvar_sanitizers INTERFACE "LINKER:--push-state,--no-as-needed"
                      $<TARGET_FILE:pilvar_tsan_pool> "LINKER:--pop-state")
  target_link_libraries(pilvar_sanitizers INTERFACE pilvar_tsan_pool)
  set(PILVAR_TEST_ENVIRONMENT "INTEL_LIBITTNOTIFY64=$<TARGET_FILE:pilvar_tsan_pool>" "INTEL_ITTNOTIFY_GROUPS=sync"
                               "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/scripts/tsan.supp")
elseif(PILVAR_SANITIZE OR PILVAR_FUZZ)
  # The undefined-behaviour checks on every pointer use (null, alignment,
  # object size, pointer overflow) cost about a quarter of a sanitized file's
  # compile time and find what AddressSanitizer already reports as a bad
  # access; the arithmetic, conversion, enum, bool, shift, return, vptr and
  # unreachable checks stay.
  target_compile_options(pilvar_sanitizers INTERFACE
    -fsanitize=address,undefined -fno-sanitize=null,alignment,object-size,pointer-overflow
    -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  # Each memory access calls the runtime's check instead of carrying an inline
  # copy of it: the optimizer and the code generator then see a fifth less
  # code in every sanitized file, for about a fifth more run time of the
  # sanitized tests. The checks of stack use after return, which only an
  # option at run time turns on and which no test run asks for, are not
  # compiled at all.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(pilvar_sanitizers INTERFACE
      "SHELL:-mllvm -asan-instrumentation-with-call-threshold=0"
      -fsanitize-address-use-after-return=never)
  else()
    target_compile_options(pilvar_sanitizers INTERFACE
      --param=asan-instrumentation-with-call-threshold=0)
  endif()
  target_link_options(pilvar_sanitizers INTERFACE -fsanitize=address,undefined)
  # The leak check at exit reads each thread's dynamic TLS from what it saw
  # of the C library's TLS lookups, and under Debian 12's C library that
  # record of a thread of a library opened at run time (the image codecs'
  # workers, still alive at exit) can hold a garbage range: the checker then
  # crashes after every test has passed, about one run in twenty-five under
  # load. Leaving those lookups alone means the check does not scan dynamic
  # TLS, which only libraries opened at run time use.
  # The sanitizers split their options at spaces: a path is quoted, for a
  # clone in a folder whose name has one.
  set(PILVAR_TEST_ENVIRONMENT "ASAN_OPTIONS=intercept_tls_get_addr=0"
                               "LSAN_OPTIONS=suppressions='${PROJECT_SOURCE_DIR}/scripts/lsan.supp'")
endif()
if(PILVAR_FUZZ)
  # Coverage feedback for libFuzzer from every library, without its main().
  # Unit tests are never fuzzed: their own code goes without it.
  target_compile_options(pilvar_sanitizers INTERFACE
    $<$<NOT:$<BOOL:$<TARGET_PROPERTY:PILVAR_TEST_CODE>>>:-fsanitize=fuzzer-no-link>)
endif()

# The default linker took about three times lld's time on each of the sixty
# sanitized test and fuzz executables, the largest single cost of a build on
# two cores after compiling.
# Only under clang: GCC writes an unwind entry of no length for a
# function's cold part when that part is empty, at the address where the
# next cold part begins, and lld keeps that entry in the lookup table in
# place of the next part's own. An exception unwinding through that part
# then finds no entry and the unwinder aborts the process (a render that
# ran out of memory took the whole program down). The default linker leaves
# such entries out of the table.
find_program(PILVAR_LLD ld.lld)
if(PILVAR_LLD AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_link_options(-fuse-ld=lld)
endif()

# Standard headers that most files include, precompiled once per library and
# once per folder's tests (with GoogleTest): parsing them again in every file
# took a tenth to a fifth of its compile time. A file must still include what
# it uses: the g++ build, which does without them, checks that.
set(PILVAR_PRECOMPILED
  <algorithm> <array> <cmath> <cstddef> <cstdint> <functional> <limits> <map>
  <memory> <optional> <span> <string> <string_view> <utility> <variant> <vector>)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # Keeps the precompiled header's bytes stable so that ccache can hit.
  add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:SHELL:-Xclang -fno-pch-timestamp>")
else()
  # g++'s are over a hundred megabytes each, one per library and test folder.
  set(CMAKE_DISABLE_PRECOMPILE_HEADERS ON)
endif()

# pilvar_module(<target> [DEPS ...] [PRIVATE_DEPS ...] [TEST_DEPS ...]
#               [PRECOMPILE <header>...] [PRECOMPILE_INTERFACE <header>...]
#               [TEST_PRECOMPILE <header>...])
#
# Builds the library <target> from src/**.cpp with include/ public. Tests:
# tests/*.cpp become <target>_tests; tests/<area>/*.cpp become
# <target>_<area>_tests (for large libraries, so an area's tests build alone).
# Fuzz targets: tests/fuzz/<name>.cpp, each defining LLVMFuzzerTestOneInput
# with its seed corpus in tests/fuzz/<name>/. With PILVAR_FUZZ (clang) they
# build against libFuzzer and run for a few seconds as a test labelled "fuzz",
# beside the unit tests of the same sanitized build; otherwise they build
# against a small driver that replays the seed corpus, so they stay compiled
# and the seeds act as regression cases. PRECOMPILE names further headers,
# costly to parse and used by many of the folder's files, to precompile for
# the library and its tests. PRECOMPILE_INTERFACE names headers of the
# library's own that nearly every file of it and of the folders that depend
# on it includes: the library, its tests and every folder with the library
# among its DEPS precompile them. TEST_PRECOMPILE names headers that nearly
# every test file of the folder includes, precompiled for its tests only.
#
# A folder with a layers.txt is a layered library: each layer but the last is
# an object library <target>_<layer> that links only the layers below it, and
# <target> is the last layer holding every layer's objects, so dependants
# link <target> as before. scripts/check_layers.py assigns the sources and
# checks that no file includes one of a higher layer.
function(pilvar_module target)
  cmake_parse_arguments(M "" "" "DEPS;PRIVATE_DEPS;TEST_DEPS;PRECOMPILE;PRECOMPILE_INTERFACE;TEST_PRECOMPILE" ${ARGN})
  set(precompile "")
  foreach(dep IN LISTS M_DEPS)
    if(TARGET ${dep})
      get_target_property(headers ${dep} PILVAR_PRECOMPILE_INTERFACE)
      if(headers)
        list(APPEND precompile ${headers})
      endif()
    endif()
  endforeach()
  list(APPEND precompile ${M_PRECOMPILE_INTERFACE} ${M_PRECOMPILE})
  list(REMOVE_DUPLICATES precompile)
  set(M_PRECOMPILE ${precompile})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  if(srcs AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/layers.txt)
    _pilvar_layers(${target})
  elseif(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC include PRIVATE src)
    target_link_libraries(${target} PUBLIC ${M_DEPS} pilvar_sanitizers
                          PRIVATE ${M_PRIVATE_DEPS} pilvar_warnings)
    target_precompile_headers(${target} PRIVATE ${PILVAR_PRECOMPILED} ${M_PRECOMPILE})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE include)
    target_link_libraries(${target} INTERFACE ${M_DEPS} pilvar_sanitizers)
  endif()
  set_property(TARGET ${target} PROPERTY PILVAR_PRECOMPILE_INTERFACE ${M_PRECOMPILE_INTERFACE})

  if(BUILD_TESTING)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(tests)
      _pilvar_test(${target}_tests "${tests}" ${target} ${M_TEST_DEPS})
    endif()
    file(GLOB areas LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*)
    foreach(area IN LISTS areas)
      get_filename_component(name ${area} NAME)
      if(IS_DIRECTORY ${area} AND NOT name MATCHES "^(fuzz|data|support)$")
        file(GLOB area_tests CONFIGURE_DEPENDS ${area}/*.cpp)
        if(area_tests)
          _pilvar_test(${target}_${name}_tests "${area_tests}" ${target} ${M_TEST_DEPS})
        endif()
      endif()
    endforeach()
  endif()

  file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/*.cpp)
  foreach(fuzzer IN LISTS fuzzers)
    get_filename_component(name ${fuzzer} NAME_WE)
    set(exe ${target}_fuzz_${name})
    set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/${name})
    if(PILVAR_FUZZ)
      add_executable(${exe} ${fuzzer})
      set_property(GLOBAL APPEND PROPERTY PILVAR_FUZZERS ${exe})
      target_compile_options(${exe} PRIVATE -fsanitize=fuzzer)
      target_link_options(${exe} PRIVATE -fsanitize=fuzzer)
      target_link_libraries(${exe} PRIVATE ${target} pilvar_warnings)
      if(BUILD_TESTING)
        # The run time is read when the test runs, so one build serves both
        # the few seconds of CI and an hour by hand.
        # A scratch copy keeps what the fuzzer finds out of the source tree.
        add_test(NAME ${exe}
          COMMAND sh -c "rm -rf \"$0.corpus\" && mkdir -p \"$0.corpus\" && cp -r \"$1\"/. \"$0.corpus\"/ 2>/dev/null; exec \"$0\" -max_total_time=\${PILVAR_FUZZ_SECONDS:-5} -timeout=10 -rss_limit_mb=2048 \"$0.corpus\""
                  $<TARGET_FILE:${exe}> ${corpus})
        set_tests_properties(${exe} PROPERTIES LABELS fuzz ENVIRONMENT "${PILVAR_TEST_ENVIRONMENT}")
      endif()
    elseif(BUILD_TESTING)
      add_executable(${exe} ${fuzzer} ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
      target_link_libraries(${exe} PRIVATE ${target} pilvar_warnings)
      add_test(NAME ${exe} COMMAND ${exe} ${corpus})
      set_tests_properties(${exe} PROPERTIES ENVIRONMENT "${PILVAR_TEST_ENVIRONMENT}")
    endif()
  endforeach()
endfunction()

# Called from pilvar_module for a folder with a layers.txt (the globbed
# sources `srcs` make a new source re-run this at build time).
function(_pilvar_layers target)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(lists ${CMAKE_CURRENT_BINARY_DIR}/layers.cmake)
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/check_layers.py
            --cmake ${CMAKE_CURRENT_SOURCE_DIR} ${lists}
    RESULT_VARIABLE failed ERROR_VARIABLE why)
  if(failed)
    message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/layers.txt: ${why}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${CMAKE_CURRENT_SOURCE_DIR}/layers.txt ${PROJECT_SOURCE_DIR}/scripts/check_layers.py)
  include(${lists})
  list(POP_BACK layer_names top)
  set(below "")
  foreach(layer IN LISTS layer_names top)
    if(layer STREQUAL top)
      add_library(${target} STATIC ${layer_${layer}})
      set(tgt ${target})
    else()
      set(tgt ${target}_${layer})
      add_library(${tgt} OBJECT ${layer_${layer}})
    endif()
    target_include_directories(${tgt} PUBLIC include PRIVATE src)
    target_link_libraries(${tgt} PUBLIC ${M_DEPS} pilvar_sanitizers ${below}
                          PRIVATE ${M_PRIVATE_DEPS} pilvar_warnings)
    # A layer whose folder names headers for it in <target>_precompile_<layer>
    # precompiles its own; the others reuse the one of the nearest layer
    # below that has one.
    if(NOT below OR DEFINED ${target}_precompile_${layer})
      set(pch_owner ${tgt})
      target_precompile_headers(${tgt} PRIVATE ${PILVAR_PRECOMPILED} ${M_PRECOMPILE}
                                ${${target}_precompile_${layer}})
    else()
      target_precompile_headers(${tgt} REUSE_FROM ${pch_owner})
    endif()
    # An object library linked directly puts its objects in the archive.
    list(APPEND below ${tgt})
  endforeach()
endfunction()

# Called from pilvar_module with the folder's library and test dependencies.
function(_pilvar_test exe sources)
  # The folder's test executables share one precompiled header, built by a
  # small target with their settings so that none waits on another.
  set(pch ${target}_test_pch)
  if(NOT TARGET ${pch})
    add_library(${pch} OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch_owner.cpp)
    _pilvar_test_settings(${pch} ${ARGN})
    target_precompile_headers(${pch} PRIVATE ${PILVAR_PRECOMPILED} ${M_PRECOMPILE}
      ${M_TEST_PRECOMPILE} <gtest/gtest.h>)
  endif()
  add_executable(${exe} ${sources})
  _pilvar_test_settings(${exe} ${ARGN})
  target_precompile_headers(${exe} REUSE_FROM ${pch})
  if(TARGET pilvar_tsan_pool)
    add_dependencies(${exe} pilvar_tsan_pool)
  endif()
  # One process per executable: starting a sanitized executable once per test
  # cost about half a second each, most of the test run on two cores.
  # `--gtest_filter` picks single tests.
  add_test(NAME ${exe} COMMAND ${exe} --gtest_brief=1
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  # Scratch files go to a folder of the executable's own in the build tree, so
  # that test runs of several build trees at once never share a file name.
  # The user's cache folder is the scratch folder's too: the system font
  # scan keeps its descriptions there, one file per build.
  set(scratch ${CMAKE_CURRENT_BINARY_DIR}/${exe}.scratch)
  file(MAKE_DIRECTORY ${scratch})
  set(environment "TEST_TMPDIR=${scratch}" "XDG_CACHE_HOME=${scratch}/cache" ${PILVAR_TEST_ENVIRONMENT})
  set_tests_properties(${exe} PROPERTIES ENVIRONMENT "${environment}")
endfunction()

function(_pilvar_test_settings tgt)
  set_target_properties(${tgt} PROPERTIES PILVAR_TEST_CODE ON)
  if(PILVAR_SANITIZE OR PILVAR_FUZZ)
    # A test file is mostly assertions and fixtures that run once: optimizing
    # it under the sanitizers took half the CPU of the whole build and saved
    # next to nothing when the tests run, since the code they test is in the
    # libraries, which stay optimized.
    target_compile_options(${tgt} PRIVATE -O0)
  endif()
  target_include_directories(${tgt} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_link_libraries(${tgt} PRIVATE ${ARGN} GTest::gtest_main pilvar_warnings)
  target_compile_definitions(${tgt} PRIVATE
    PILVAR_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
endfunction()
