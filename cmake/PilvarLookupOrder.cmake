# pilvar_lookup_order(<program> [C_LIBRARY_FIRST] <library file>...)
#
# Names first in the program's needed libraries those that take most of the
# loader's symbol lookups at start (scripts/lookup_order.py). The loader
# resolves every symbolic relocation of every loaded library by walking the
# libraries in that order until one defines the symbol; the web view brings
# about two hundred, and most lookups ended deep in the walk (a speech voice
# it loads looked up its own tables there tens of thousands of times). With
# those libraries in front, the desktop program's loader checked about a
# fifth of the libraries it did, and a launch reached `main` about 30 ms
# sooner. Only libraries that define no symbol another one defines are
# moved, so every reference binds to the same definition as before.
#
# The library files are those the program links that bring the others (for
# the desktop program, the web view's); every library named is in their
# closure, so the program loads no library it did not load before. The C
# library, the C++ runtime and the maths library are added after them, as
# the compiler links them (C_LIBRARY_FIRST: a program that names the C
# library first of all). The order is
# worked out when the build is configured, again only when a library file
# or the script changes. Sanitized builds keep the plain order: their
# runtime must come first.
function(pilvar_lookup_order program)
  if(PILVAR_SANITIZE OR PILVAR_FUZZ OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
  endif()
  find_program(PILVAR_READELF readelf)
  find_package(Python3 COMPONENTS Interpreter)
  if(NOT PILVAR_READELF OR NOT Python3_FOUND)
    return()
  endif()
  cmake_parse_arguments(L "C_LIBRARY_FIRST" "" "" ${ARGN})
  set(runtime "")
  foreach(name libstdc++.so.6 libm.so.6 libc.so.6 libgcc_s.so.1)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
      if(L_C_LIBRARY_FIRST AND name STREQUAL "libc.so.6")
        set(libc "${path}")
      else()
        list(APPEND runtime "${path}")
      endif()
    endif()
  endforeach()
  set(libraries ${libc})
  foreach(file IN LISTS L_UNPARSED_ARGUMENTS)
    if(file MATCHES "\\.so(\\.[0-9.]+)?$" AND EXISTS "${file}")
      list(APPEND libraries "${file}")
    endif()
  endforeach()
  list(APPEND libraries ${runtime})
  list(REMOVE_DUPLICATES libraries)

  set(script ${PROJECT_SOURCE_DIR}/scripts/lookup_order.py)
  set(key "")
  foreach(file IN LISTS libraries script)
    get_filename_component(real "${file}" REALPATH)
    file(TIMESTAMP "${real}" stamp "%s" UTC)
    string(APPEND key "${real}@${stamp};")
  endforeach()
  set(order_file ${CMAKE_CURRENT_BINARY_DIR}/${program}.lookup-order)
  if(NOT EXISTS ${order_file} OR NOT "${key}" STREQUAL "${PILVAR_LOOKUP_ORDER_KEY_${program}}")
    execute_process(COMMAND ${Python3_EXECUTABLE} ${script} --readelf ${PILVAR_READELF} --output ${order_file}
                            ${libraries}
                    RESULT_VARIABLE failed)
    if(failed)
      file(WRITE ${order_file} "")
    endif()
    set(PILVAR_LOOKUP_ORDER_KEY_${program} "${key}" CACHE INTERNAL "")
  endif()
  file(STRINGS ${order_file} sonames)
  if(NOT sonames)
    return()
  endif()
  list(TRANSFORM sonames PREPEND "-l:")
  list(JOIN sonames " " names)
  # One item, so that CMake's removal of repeated options leaves the state
  # switches around these names in place.
  target_link_options(${program} PRIVATE "SHELL:-Wl,--push-state,--no-as-needed ${names} -Wl,--pop-state")
endfunction()
