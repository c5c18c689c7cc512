#pragma once
// The representations a rich notebook result may carry and which of them
// the document shows, and the note under a cut output.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pilvar/core/lang.hpp"
#include "pilvar/emit/formats/notebook/model.hpp"

namespace pilvar::emit::formats::notebook {

// In order of preference.
enum class MimeKind : std::uint8_t { Svg, Png, Jpeg, Markdown, Latex, Html, Json, Plain };

std::string_view mime_key(MimeKind kind);

namespace select {

// The kinds of which `data` holds a representation, most preferred first.
std::vector<MimeKind> candidates(const Json& data);

// Whether the result needs a live viewer: it holds a script or widget
// representation and no picture to show instead.
bool is_interactive(const Json& data);

}  // namespace select

// The note under an output cut by `left_out` lines: the sentence before the
// option's name, the name, and the rest of the sentence.
struct TrimmedNote {
  std::string before;
  std::string option;
  std::string after;
};
TrimmedNote trimmed_note(core::Lang lang, std::uint64_t left_out);

}  // namespace pilvar::emit::formats::notebook
