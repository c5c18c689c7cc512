#pragma once
// Which links taken from outside documents (converted Markdown, HTML, EPUB
// and notebooks, and the URLs of bibliography entries) stay links in the
// PDF: web and contact addresses and places inside the document. Any other
// target (scripts, local files, data, paths to files that are not part of
// the PDF) becomes plain text, and the caller warns with
// `refused_link_message`. It lives here, below both the converters and the
// typesetter's library, so that every kind of outside document meets the
// one rule.

#include <cstddef>
#include <string>
#include <string_view>

namespace selvo::utils {

enum class LinkTargetKind {
  // http or https.
  Web,
  // mailto or tel.
  Contact,
  // A fragment of the document itself ("#name").
  Internal,
  // Anything else: shown as plain text.
  Refused,
};

// The longest target kept: longer ones the typesetter would refuse (its
// URL limit is checked to be the same).
inline constexpr std::size_t kMaxLinkTargetLength = 8000;

// The kind of a link target as written in the source (surrounding blanks
// are the caller's to trim). The scheme is compared without regard to case;
// a target with control characters, blanks inside or beyond
// kMaxLinkTargetLength bytes is refused.
LinkTargetKind classify_link_target(std::string_view target);

// "link to <target> is shown as plain text: only http, https, mailto and
// tel links and links within the document are kept", the target shortened
// to a readable length.
std::string refused_link_message(std::string_view target);

}  // namespace selvo::utils
