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
// a target with control characters or white space of any script, bytes
// that are not UTF-8, or beyond kMaxLinkTargetLength bytes is refused.
LinkTargetKind classify_link_target(std::string_view target);

// A web address written out in full: "http://" or "https://" (in any case)
// and the rest as `classify_link_target` keeps it. For readers that
// recognise addresses in plain text, and for images that would have to be
// fetched.
bool is_web_address(std::string_view text);

// The target as a message shows it: valid UTF-8, cut to a readable length
// (with "..." after a cut).
std::string shown_link_target(std::string_view target);

// "link to <target> is shown as plain text: only http, https, mailto and
// tel links and links within the document are kept", the target as
// `shown_link_target` gives it.
std::string refused_link_message(std::string_view target);

}  // namespace selvo::utils
