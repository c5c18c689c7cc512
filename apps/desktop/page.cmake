# The page every window shows: built by Vite from web/ (its packages installed
# by scripts/setup.sh with npm ci into .cache/page, which web/node_modules
# points to), then stored Brotli-compressed in the executable's asset table
# (tools/embed_page.mjs writes the table into the build folder). Its tests:
# the unit tests under Vitest and the page tests in headless Chromium.

find_program(PILVAR_NODE node REQUIRED)
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET GLOBAL libbrotlidec)

set(_web "${CMAKE_CURRENT_SOURCE_DIR}/web")
set(_page "${CMAKE_CURRENT_BINARY_DIR}/page")
set(PILVAR_PAGE_MODULES "${PROJECT_SOURCE_DIR}/.cache/page/node_modules" CACHE PATH
    "Folder holding the page's npm packages that scripts/setup.sh installs")
if(NOT EXISTS "${PILVAR_PAGE_MODULES}/vite" OR NOT EXISTS "${_web}/node_modules")
  message(FATAL_ERROR "The page's npm packages are missing; run scripts/setup.sh")
endif()

file(GLOB_RECURSE _page_sources CONFIGURE_DEPENDS "${_web}/src/*")
list(FILTER _page_sources EXCLUDE REGEX "\\.test\\.tsx?$")
set(_page_inputs ${_page_sources} "${_web}/index.html" "${_web}/vite.config.ts" "${_web}/package-lock.json"
    "${PROJECT_SOURCE_DIR}/pilvar-core/data/i18n/en.json" "${PROJECT_SOURCE_DIR}/pilvar-core/data/i18n/es.json"
    "${PROJECT_SOURCE_DIR}/pilvar-core/data/i18n/plural-rules.json")

add_custom_command(
  OUTPUT "${_page}/dist.stamp"
  COMMAND ${CMAKE_COMMAND} -E env "PILVAR_PAGE_OUT=${_page}/dist" "PILVAR_PAGE_CACHE=${_page}/vite-cache"
          ${PILVAR_NODE} "${PILVAR_PAGE_MODULES}/vite/bin/vite.js" build --logLevel warn
  COMMAND ${CMAKE_COMMAND} -E touch "${_page}/dist.stamp"
  WORKING_DIRECTORY "${_web}"
  DEPENDS ${_page_inputs}
  COMMENT "Building the page with Vite"
  VERBATIM)

add_custom_command(
  OUTPUT "${_page}/page_table.cpp"
  COMMAND ${PILVAR_NODE} "${CMAKE_CURRENT_SOURCE_DIR}/tools/embed_page.mjs" "${_page}/dist" "${_page}"
  DEPENDS "${_page}/dist.stamp" "${CMAKE_CURRENT_SOURCE_DIR}/tools/embed_page.mjs"
  COMMENT "Storing the page in the asset table"
  VERBATIM)

target_sources(apps_desktop PRIVATE "${_page}/page_table.cpp")
# The generated file places the compressed files with .incbin; a unity batch
# must not repeat its symbols.
set_source_files_properties("${_page}/page_table.cpp" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
target_link_libraries(apps_desktop PRIVATE PkgConfig::BROTLIDEC)

if(BUILD_TESTING)
  add_test(NAME apps_desktop_page_unit
           COMMAND ${CMAKE_COMMAND} -E env "PILVAR_PAGE_CACHE=${_page}/vite-cache"
                   ${PILVAR_NODE} "${PILVAR_PAGE_MODULES}/vitest/vitest.mjs" run --reporter=dot
           WORKING_DIRECTORY "${_web}")

  # Writes every file of the asset table as the shell serves it, for the page tests.
  add_executable(apps_desktop_page_dump "${CMAKE_CURRENT_SOURCE_DIR}/tools/page_dump.cpp")
  target_link_libraries(apps_desktop_page_dump PRIVATE apps_desktop pilvar_warnings)
  add_test(NAME apps_desktop_page_browser
           COMMAND ${CMAKE_COMMAND} -E env "PILVAR_PAGE_DUMP=$<TARGET_FILE:apps_desktop_page_dump>"
                   "PILVAR_PAGE_SHOTS=${_page}/shots" "NODE_PATH=${PILVAR_PAGE_MODULES}"
                   ${PILVAR_NODE} --test --test-reporter=spec "${_web}/tests/page/"
           WORKING_DIRECTORY "${_web}")
endif()
