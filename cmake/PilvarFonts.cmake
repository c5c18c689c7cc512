# The fonts the executable embeds, as name and installed path, in the order
# of the embedded font table. scripts/setup.sh installs them: the Debian
# packages fonts-jetbrains-mono, fonts-noto-core, fonts-noto-color-emoji,
# fonts-stix and fonts-nanum, and the pinned npm packages of scripts/fonts/ into the cache.
set(PILVAR_FONT_CACHE "${PROJECT_SOURCE_DIR}/.cache/fonts/node_modules" CACHE PATH
    "Folder holding the npm font packages that scripts/setup.sh installs")
set(_npm "${PILVAR_FONT_CACHE}")
set(_deb "/usr/share/fonts")
set(PILVAR_EMBEDDED_FONTS
  "SourceSans3-Regular.ttf=${_npm}/source-sans/TTF/SourceSans3-Regular.ttf"
  "SourceSans3-It.ttf=${_npm}/source-sans/TTF/SourceSans3-It.ttf"
  "SourceSans3-Bold.ttf=${_npm}/source-sans/TTF/SourceSans3-Bold.ttf"
  "SourceSans3-BoldIt.ttf=${_npm}/source-sans/TTF/SourceSans3-BoldIt.ttf"
  "SourceSerif4-Regular.ttf=${_npm}/source-serif/TTF/SourceSerif4-Regular.ttf"
  "SourceSerif4-It.ttf=${_npm}/source-serif/TTF/SourceSerif4-It.ttf"
  "SourceSerif4-Bold.ttf=${_npm}/source-serif/TTF/SourceSerif4-Bold.ttf"
  "SourceSerif4-BoldIt.ttf=${_npm}/source-serif/TTF/SourceSerif4-BoldIt.ttf"
  "JetBrainsMono-Regular.ttf=${_deb}/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf"
  "JetBrainsMono-Italic.ttf=${_deb}/truetype/jetbrains-mono/JetBrainsMono-Italic.ttf"
  "JetBrainsMono-Bold.ttf=${_deb}/truetype/jetbrains-mono/JetBrainsMono-Bold.ttf"
  "JetBrainsMono-BoldItalic.ttf=${_deb}/truetype/jetbrains-mono/JetBrainsMono-BoldItalic.ttf"
  "NotoSansSymbols2-Regular.ttf=${_deb}/truetype/noto/NotoSansSymbols2-Regular.ttf"
  "NotoColorEmoji.ttf=${_deb}/truetype/noto/NotoColorEmoji.ttf"
  "STIXMath-Regular.otf=${_deb}/opentype/stix-word/STIXMath-Regular.otf"
  # Hangul: the smallest face of its package that holds every syllable.
  "NanumSquareR.ttf=${_deb}/truetype/nanum/NanumSquareR.ttf")

# Sets, in the caller's scope, the pieces of a C++ file that places every
# NAME=PATH entry in read-only data under the symbols <symbol>_<i>_start and
# <symbol>_<i>_end: embed_asm (the assembler lines), embed_table (one
# {"NAME", start, end} row per entry), embed_decls (the symbol
# declarations) and embed_deps (the paths). `what` names an entry in the
# message for a missing file.
function(pilvar_embed_pieces symbol what)
  set(asm "")
  set(table "")
  set(decls "")
  set(deps "")
  set(index 0)
  foreach(entry IN LISTS ARGN)
    string(REPLACE "=" ";" parts "${entry}")
    list(GET parts 0 name)
    list(GET parts 1 path)
    if(NOT EXISTS "${path}")
      message(FATAL_ERROR "${what} ${name} is missing at ${path}; run scripts/setup.sh")
    endif()
    file(SHA256 "${path}" sum)
    string(APPEND asm "    \".balign 16\\n\"\n    \".hidden ${symbol}_${index}_start, ${symbol}_${index}_end\\n\"\n    \".globl ${symbol}_${index}_start, ${symbol}_${index}_end\\n\"\n    \"${symbol}_${index}_start:\\n\"\n"
                      "    \".incbin \\\"${path}\\\"\\n\"  // sha256 ${sum}\n"
                      "    \"${symbol}_${index}_end:\\n\"\n")
    string(APPEND table "    {\"${name}\", ${symbol}_${index}_start, ${symbol}_${index}_end},\n")
    string(APPEND decls "extern \"C\" const unsigned char ${symbol}_${index}_start[];\n"
                        "extern \"C\" const unsigned char ${symbol}_${index}_end[];\n")
    list(APPEND deps "${path}")
    math(EXPR index "${index} + 1")
  endforeach()
  set(embed_asm "${asm}" PARENT_SCOPE)
  set(embed_table "${table}" PARENT_SCOPE)
  set(embed_decls "${decls}" PARENT_SCOPE)
  set(embed_deps "${deps}" PARENT_SCOPE)
endfunction()

# Writes <out> : a C++ file whose assembler block places every embedded font
# in read-only data, and the table of names and byte ranges over them. The
# content hash of each file is written as a comment, so a compiler cache
# never serves an object built from other bytes under the same path.
function(pilvar_embed_fonts out)
  pilvar_embed_pieces(pilvar_font "Embedded font" ${PILVAR_EMBEDDED_FONTS})
  set(asm "${embed_asm}")
  set(table "${embed_table}")
  set(decls "${embed_decls}")
  set(deps "${embed_deps}")
  file(CONFIGURE OUTPUT "${out}" CONTENT
"// Generated at configure time from cmake/PilvarFonts.cmake; do not edit.
#include <cstddef>

#include \"selvo/kit/embedded_fonts.hpp\"

__asm__(
    \".section .rodata\\n\"
${asm}    \".text\\n\");

${decls}
namespace selvo::kit {
namespace {
struct Range {
  const char* name;
  const unsigned char* start;
  const unsigned char* end;
};
constexpr Range kRanges[] = {
${table}};
}  // namespace

std::span<const EmbeddedFont> embedded_fonts() {
  static const auto fonts = [] {
    std::array<EmbeddedFont, std::size(kRanges)> out{};
    for (std::size_t i = 0; i < std::size(kRanges); ++i) {
      out[i] = {kRanges[i].name, std::span(kRanges[i].start, kRanges[i].end)};
    }
    return out;
  }();
  return fonts;
}
}  // namespace selvo::kit
" @ONLY)
  set_source_files_properties("${out}" PROPERTIES OBJECT_DEPENDS "${deps}")
endfunction()

# Gives <target> the path of every embedded font as a definition
# PILVAR_FONT_<NAME> (the file name as a C identifier, upper case), plus the
# extra NAME=PATH pairs given, so that tests can read real faces.
function(pilvar_font_definitions target)
  set(defs "")
  foreach(entry IN LISTS PILVAR_EMBEDDED_FONTS ARGN)
    string(REPLACE "=" ";" parts "${entry}")
    list(GET parts 0 name)
    list(GET parts 1 path)
    string(MAKE_C_IDENTIFIER "PILVAR_FONT_${name}" def)
    string(TOUPPER "${def}" def)
    list(APPEND defs "${def}=\"${path}\"")
  endforeach()
  target_compile_definitions(${target} PRIVATE ${defs})
endfunction()
