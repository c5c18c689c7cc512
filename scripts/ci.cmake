# The configuration of the CI build, read with `cmake -C scripts/ci.cmake`
# by scripts/test.sh and scripts/compile_costs.py.
#
# clang, AddressSanitizer and UndefinedBehaviorSanitizer under libFuzzer's
# coverage, warnings as errors. -O1 keeps the sanitized tests fast to run.
# No debug information: line tables alone took a tenth of every optimized
# file's compile time; a sanitizer's report still names the function of each
# frame, and a failure is reproduced in a local build with debug information.
set(CMAKE_C_COMPILER clang CACHE STRING "")
set(CMAKE_CXX_COMPILER clang++ CACHE STRING "")
set(CMAKE_BUILD_TYPE None CACHE STRING "")
set(CMAKE_C_FLAGS "-O1" CACHE STRING "")
set(CMAKE_CXX_FLAGS "-O1" CACHE STRING "")
set(PILVAR_FUZZ ON CACHE BOOL "")
set(PILVAR_WERROR ON CACHE BOOL "")
# Unity batches: each target's files are compiled thirty-two at a time, so
# the headers and templates they share are parsed, instantiated and optimized
# once per batch instead of once per file (well over a third of the build's
# CPU; batches of thirty-two cost about a tenth less than batches of sixteen,
# and the largest takes about 1.1 GB). Everyday builds compile file by file,
# which also keeps every file including what it uses; the compile-cost script
# turns the batches off to measure each file.
set(CMAKE_UNITY_BUILD ON CACHE BOOL "")
set(CMAKE_UNITY_BUILD_BATCH_SIZE 32 CACHE STRING "")
