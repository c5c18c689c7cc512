#pragma once
// Plain-text documents: lines as body text with blank lines as paragraph
// gaps and form feeds as page breaks, or runs of raw monospace lines.

#include <cstdint>
#include <string>
#include <string_view>

#include "pilvar/core/options.hpp"
#include "pilvar/emit/context.hpp"
#include "pilvar/emit/document.hpp"

namespace pilvar::emit::text {

struct TextOptions {
  std::string name;  // trimmed of white space for the body's name
  std::uint8_t tab_width = 4;  // 0 counts as 1
  // Document or Monospace; Auto is decided before this point and counts
  // as Document here.
  core::TextStyle style = core::TextStyle::Document;
};

// Every tab replaced by spaces up to the next multiple of `tab_width`
// (at least 1), columns counted in characters from the start of `line`.
// A line without tabs comes back as it is.
std::string expand_tabs(std::string line, unsigned tab_width);

// The body of a plain-text document; `text` is decoded and cleaned (line
// ends are line feeds). Of the context only the output language is read.
EmitBody emit_body(std::string_view text, const TextOptions& options, const EmitContext& context);

}  // namespace pilvar::emit::text
