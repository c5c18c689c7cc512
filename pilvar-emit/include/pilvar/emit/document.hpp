#pragma once
// Document assembly: a generator's body becomes the complete markup source
// that imports the theme and shows everything through its document
// function, with the conversion options passed as one dictionary.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pilvar/core/kinds.hpp"
#include "pilvar/core/lang.hpp"
#include "pilvar/core/warning.hpp"
#include "pilvar/emit/math/formulas.hpp"
#include "pilvar/emit/svo/buf.hpp"
#include "pilvar/emit/virtual_files.hpp"

namespace pilvar::core {
struct ConvertOptions;
}

namespace pilvar::emit {

// What image documents record about reducing their images; carried through
// untouched by everyone else.
struct ReductionFacts {
  bool reduce_images = false;
  std::uint64_t prepared_bytes = 0;
  std::uint64_t placed_bytes = 0;

  friend bool operator==(const ReductionFacts&, const ReductionFacts&) = default;
};

// What a generator returns.
struct EmitBody {
  std::optional<ReductionFacts> reduction;
  svo::SvoBuf buf;
  std::vector<VirtualFile> files;
  std::string plain;  // the visible text, one line per block
  std::string name;
  std::vector<core::Warning> warnings;
  core::Lang lang = core::Lang::En;
  core::SourceKind kind = core::SourceKind::Text;
};

// A complete document.
struct EmitOutput {
  std::optional<ReductionFacts> reduction;
  std::string markup;
  std::vector<VirtualFile> files;
  std::string plain;
  std::string name;
  std::vector<core::Warning> warnings;
  // Records of the typeset formulas, with ranges counted from the start of
  // `markup`.
  std::vector<math::Formula> formulas;
};

// Assembles `body`; `file_name` fills the file token of header and footer.
EmitOutput document_named(EmitBody body, const core::ConvertOptions& options,
                          std::string_view file_name);

// The same, with the body's own name as the file name.
EmitOutput document(EmitBody body, const core::ConvertOptions& options);

}  // namespace pilvar::emit
