# Every outside library, found once for the whole tree. Static libraries pass
# their private dependencies on to whoever links them, so the imported
# targets are global: visible from every folder.

find_package(PkgConfig REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n GLOBAL)
find_package(fmt REQUIRED GLOBAL)
find_package(nlohmann_json REQUIRED GLOBAL)
pkg_check_modules(UCHARDET REQUIRED IMPORTED_TARGET GLOBAL uchardet)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET GLOBAL re2)
pkg_check_modules(TOMLPP REQUIRED IMPORTED_TARGET GLOBAL tomlplusplus)
find_package(spdlog REQUIRED GLOBAL)
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET GLOBAL glib-2.0)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET GLOBAL gtk+-3.0)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET GLOBAL libzip)
find_package(ZLIB REQUIRED GLOBAL)
find_package(pugixml REQUIRED GLOBAL)
pkg_check_modules(VIPS REQUIRED IMPORTED_TARGET GLOBAL vips-cpp)
# The JPEG library that the image library drives, also read directly: its
# complaints about damaged image data.
find_package(JPEG REQUIRED GLOBAL)
find_package(GIF REQUIRED GLOBAL)
find_package(TBB REQUIRED GLOBAL)
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET GLOBAL gumbo)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET GLOBAL harfbuzz harfbuzz-subset)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET GLOBAL fontconfig)
pkg_check_modules(CMARK_GFM REQUIRED IMPORTED_TARGET GLOBAL libcmark-gfm)
pkg_check_modules(FYAML REQUIRED IMPORTED_TARGET GLOBAL libfyaml)
pkg_check_modules(ONIG REQUIRED IMPORTED_TARGET GLOBAL oniguruma)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET GLOBAL libplist-2.0)
pkg_check_modules(URIPARSER REQUIRED IMPORTED_TARGET GLOBAL liburiparser)
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET GLOBAL lcms2)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET GLOBAL libdeflate)
pkg_check_modules(QPDF REQUIRED IMPORTED_TARGET GLOBAL libqpdf)
pkg_check_modules(POPPLER_GLIB REQUIRED IMPORTED_TARGET GLOBAL poppler-glib cairo)
pkg_check_modules(EXIF REQUIRED IMPORTED_TARGET GLOBAL libexif)
# Only the SVG tests: cairo draws the parsed tree, librsvg the reference.
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET GLOBAL cairo)
pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET GLOBAL librsvg-2.0)
pkg_check_modules(GOBJECT REQUIRED IMPORTED_TARGET GLOBAL gobject-2.0)

# The image codecs, the PDF rasteriser and the drawing library are opened on
# first use by selvo_utils (image_libraries.cpp), not linked: they pull in
# about eighty libraries, which the loader would map and bind on every start.
# Their users compile against the headers of these targets only; the tests
# that drive the libraries themselves still link them.
function(pilvar_headers_only name source)
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  foreach(property INTERFACE_INCLUDE_DIRECTORIES INTERFACE_COMPILE_OPTIONS)
    get_target_property(value ${source} ${property})
    if(value)
      set_property(TARGET ${name} PROPERTY ${property} "${value}")
    endif()
  endforeach()
  set_property(TARGET ${name} PROPERTY INTERFACE_LINK_LIBRARIES PkgConfig::GOBJECT)
endfunction()
pilvar_headers_only(pilvar_vips_headers PkgConfig::VIPS)
pilvar_headers_only(pilvar_poppler_headers PkgConfig::POPPLER_GLIB)
pilvar_headers_only(pilvar_cairo_headers PkgConfig::CAIRO)

# The name the loader knows `lib<library>.so` by, from the files pkg-config
# found for `prefix`.
function(pilvar_soname out prefix library)
  foreach(path IN LISTS ${prefix}_LINK_LIBRARIES)
    get_filename_component(file "${path}" NAME)
    if(file STREQUAL "lib${library}.so")
      execute_process(COMMAND "${CMAKE_OBJDUMP}" -p "${path}" OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
      if(NOT failed AND dump MATCHES "SONAME +([^ \n]+)")
        set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  message(FATAL_ERROR "no shared lib${library} among ${${prefix}_LINK_LIBRARIES}")
endfunction()
pilvar_soname(PILVAR_VIPS_CPP_SONAME VIPS vips-cpp)
pilvar_soname(PILVAR_POPPLER_GLIB_SONAME POPPLER_GLIB poppler-glib)
pilvar_soname(PILVAR_CAIRO_SONAME CAIRO cairo)
# The engine's shared libraries, about in the order its programs link them,
# for the lookup order of those programs (cmake/PilvarLookupOrder.cmake).
set(PILVAR_ENGINE_LIBRARY_FILES
  ${UCHARDET_LINK_LIBRARIES} ${LIBZIP_LINK_LIBRARIES} ${GUMBO_LINK_LIBRARIES} ${CMARK_GFM_LINK_LIBRARIES}
  ${URIPARSER_LINK_LIBRARIES} ${LIBDEFLATE_LINK_LIBRARIES} ${FONTCONFIG_LINK_LIBRARIES} ${TOMLPP_LINK_LIBRARIES}
  ${FYAML_LINK_LIBRARIES} ${HARFBUZZ_LINK_LIBRARIES} ${LCMS2_LINK_LIBRARIES} ${RE2_LINK_LIBRARIES}
  ${ONIG_LINK_LIBRARIES} ${PLIST_LINK_LIBRARIES} ${EXIF_LINK_LIBRARIES} ${ICU_UC_LIBRARY} ${ICU_I18N_LIBRARY}
  ${QPDF_LINK_LIBRARIES} ${GOBJECT_LINK_LIBRARIES} ${GLIB_LINK_LIBRARIES})
# libhyphen ships no pkg-config file.
find_library(HYPHEN_LIBRARY hyphen REQUIRED)
find_path(HYPHEN_INCLUDE_DIR hyphen.h REQUIRED)
add_library(Hyphen::hyphen UNKNOWN IMPORTED GLOBAL)
set_target_properties(Hyphen::hyphen PROPERTIES IMPORTED_LOCATION "${HYPHEN_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${HYPHEN_INCLUDE_DIR}")
