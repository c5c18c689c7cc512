# The embedded template files, the code syntax and the code theme of
# pilvar_render. The folder's CMakeLists.txt includes this after
# pilvar_module(pilvar_render ...).
#
# Writes templates_embed.inc, which src/templates.cpp includes: an assembler
# block that places every file below in read-only data and kRanges, the
# table of virtual paths and byte ranges over them, in this order (the 17
# templates, then the syntax, then the theme; the world relies on the order).
set(_pvr_dir "${CMAKE_CURRENT_LIST_DIR}/templates")
set(PILVAR_RENDER_EMBEDDED
  "/pilvar/theme.svo=${_pvr_dir}/theme.svo"
  "/pilvar/base.svo=${_pvr_dir}/base.svo"
  "/pilvar/blocks.svo=${_pvr_dir}/blocks.svo"
  "/pilvar/table.svo=${_pvr_dir}/table.svo"
  "/pilvar/image.svo=${_pvr_dir}/image.svo"
  "/pilvar/code.svo=${_pvr_dir}/code.svo"
  "/pilvar/csv.svo=${_pvr_dir}/csv.svo"
  "/pilvar/pdf.svo=${_pvr_dir}/pdf.svo"
  "/pilvar/math.svo=${_pvr_dir}/math.svo"
  "/pilvar/extras.svo=${_pvr_dir}/extras.svo"
  "/pilvar/lyrics.svo=${_pvr_dir}/lyrics.svo"
  "/pilvar/data.svo=${_pvr_dir}/data.svo"
  "/pilvar/notebook.svo=${_pvr_dir}/notebook.svo"
  "/pilvar/ebook.svo=${_pvr_dir}/ebook.svo"
  "/pilvar/korvi/mod.svo=${_pvr_dir}/korvi/mod.svo"
  "/pilvar/korvi/prelude.svo=${_pvr_dir}/korvi/prelude.svo"
  "/pilvar/korvi/standard.svo=${_pvr_dir}/korvi/standard.svo"
  "/pilvar/code-syntaxes/powershell.sublime-syntax=${_pvr_dir}/code-syntaxes/powershell.sublime-syntax"
  "/pilvar/code-themes/grayscale.tmTheme=${_pvr_dir}/code-themes/grayscale.tmTheme")

pilvar_embed_pieces(pilvar_template "Embedded template" ${PILVAR_RENDER_EMBEDDED})
# The content hashes in the written file change with the templates, so an
# edited template configures again and no cached object keeps old bytes.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${embed_deps})
set(_pvr_generated "${CMAKE_CURRENT_BINARY_DIR}/generated")
file(CONFIGURE OUTPUT "${_pvr_generated}/templates_embed.inc" CONTENT
"// Generated at configure time from pilvar-render/templates.cmake; do not edit.
#include <cstddef>

__asm__(
    \".section .rodata\\n\"
${embed_asm}    \".text\\n\");

${embed_decls}
namespace pilvar::render::templates {
namespace {
struct Range {
  const char* path;
  const unsigned char* start;
  const unsigned char* end;
};
constexpr Range kRanges[] = {
${embed_table}};
}  // namespace
}  // namespace pilvar::render::templates
" @ONLY)
# Set on the one source that includes it, whichever target or layer of the
# library compiles that source.
set_source_files_properties("${CMAKE_CURRENT_LIST_DIR}/src/templates.cpp" PROPERTIES
  INCLUDE_DIRECTORIES "${_pvr_generated}"
  OBJECT_DEPENDS "${embed_deps}")

# The templates' tests evaluate generated documents against them.
if(TARGET pilvar_render_templates_tests)
  target_link_libraries(pilvar_render_templates_tests PRIVATE
    pilvar_emit selvo_eval selvo_kit selvo_library selvo_library_testing)
endif()
