#pragma once
// The options record: the one dictionary through which page geometry,
// fonts, numbering, header and footer, watermark, date style and the
// document's localised words reach the templates.

#include <optional>
#include <string_view>

#include "pilvar/core/kinds.hpp"
#include "pilvar/core/lang.hpp"
#include "pilvar/emit/svo/val.hpp"

namespace pilvar::core {
struct ConvertOptions;
}

namespace pilvar::emit::svo::opts {

// `name` is the document name (the title when no title option is set);
// `file` fills the file token of the slots, absent in a merged document.
Val opts_val(const core::ConvertOptions& options, core::SourceKind kind, std::string_view name,
             std::optional<std::string_view> file, core::Lang lang);

}  // namespace pilvar::emit::svo::opts
