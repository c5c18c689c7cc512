# The hyphenation patterns the executable embeds, as two-letter language
# code and installed path. scripts/setup.sh installs the Debian packages
# hyphen-cs, hyphen-da, hyphen-de, hyphen-en-us, hyphen-es, hyphen-fr,
# hyphen-hu, hyphen-it, hyphen-nl, hyphen-no, hyphen-pl, hyphen-pt-pt,
# hyphen-ru, hyphen-sv and hyphen-uk. Each file names its own character set
# on its first line; the loader converts it.
set(_hyph "/usr/share/hyphen")
set(PILVAR_HYPHEN_PATTERNS
  "cs=${_hyph}/hyph_cs_CZ.dic"
  "da=${_hyph}/hyph_da_DK.dic"
  "de=${_hyph}/hyph_de_DE.dic"
  "en=${_hyph}/hyph_en_US.dic"
  "es=${_hyph}/hyph_es_ES.dic"
  "fr=${_hyph}/hyph_fr_FR.dic"
  "hu=${_hyph}/hyph_hu_HU.dic"
  "it=${_hyph}/hyph_it_IT.dic"
  "nb=${_hyph}/hyph_nb_NO.dic"
  "nl=${_hyph}/hyph_nl_NL.dic"
  "nn=${_hyph}/hyph_nn_NO.dic"
  "pl=${_hyph}/hyph_pl_PL.dic"
  "pt=${_hyph}/hyph_pt_PT.dic"
  "ru=${_hyph}/hyph_ru_RU.dic"
  "sv=${_hyph}/hyph_sv_SE.dic"
  "uk=${_hyph}/hyph_uk_UA.dic")

# Writes <out>: a C++ file whose assembler block places every pattern file
# in read-only data, and the table of language codes and byte ranges over
# them, sorted by code. The content hash of each file is written as a
# comment, so a compiler cache never serves an object built from other
# bytes under the same path.
function(pilvar_embed_hyphenation out)
  # The patterns' licences travel with the program: each package's copyright
  # file, as Debian ships it, is copied into licenses/ of the build folder.
  foreach(package cs da de en-us es fr hu it nl no pl pt-pt ru sv uk)
    configure_file(/usr/share/doc/hyphen-${package}/copyright
                   ${PROJECT_BINARY_DIR}/licenses/hyphen-${package}.txt COPYONLY)
  endforeach()
  set(patterns ${PILVAR_HYPHEN_PATTERNS})
  list(SORT patterns)
  pilvar_embed_pieces(pilvar_hyph "Hyphenation patterns for" ${patterns})
  set(asm "${embed_asm}")
  set(table "${embed_table}")
  set(decls "${embed_decls}")
  set(deps "${embed_deps}")
  file(CONFIGURE OUTPUT "${out}" CONTENT
"// Generated at configure time from cmake/PilvarHyphen.cmake; do not edit.
#include <cstddef>
#include <iterator>

#include \"inline/patterns.hpp\"

__asm__(
    \".section .rodata\\n\"
${asm}    \".text\\n\");

${decls}
namespace selvo::layout::inline_ {
namespace {
struct Range {
  const char* code;
  const unsigned char* start;
  const unsigned char* end;
};
constexpr Range kRanges[] = {
${table}};
}  // namespace

std::size_t embedded_pattern_count() { return std::size(kRanges); }

EmbeddedPatterns embedded_patterns(std::size_t index) {
  const Range& range = kRanges[index];
  return {range.code, std::span(range.start, range.end)};
}
}  // namespace selvo::layout::inline_
" @ONLY)
  set_source_files_properties("${out}" PROPERTIES OBJECT_DEPENDS "${deps}")
endfunction()
