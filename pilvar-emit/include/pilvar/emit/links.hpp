#pragma once
// Links of converted documents. Which targets stay links is decided by the
// one rule below the converters (selvo::utils::classify_link_target); the
// readers ask it through `classify` and leave every other link as its
// text, so each document gets one counted warning for those.

#include <string_view>
#include <vector>

#include "pilvar/core/warning.hpp"
#include "selvo/utils/link_scheme.hpp"

namespace pilvar::emit::links {

using selvo::utils::LinkTargetKind;

// The kind of a link target as the source gives it, trimmed of white space.
// A refused target is counted into the links-shown-as-text warning (which
// names the first); an empty one is no link and no warning.
LinkTargetKind classify(std::string_view target, std::vector<core::Warning>& warnings);

// Web and contact addresses, the targets written as links as they are.
inline bool is_address(LinkTargetKind kind) { return kind == LinkTargetKind::Web || kind == LinkTargetKind::Contact; }

// Appends the warnings of a part of a document (an HTML output of a
// notebook) to the document's: the links-shown-as-text warnings add up
// into one.
void add_warnings(std::vector<core::Warning>& into, std::vector<core::Warning> from);

}  // namespace pilvar::emit::links
