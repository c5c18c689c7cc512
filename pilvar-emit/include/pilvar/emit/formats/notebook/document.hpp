#pragma once
// Notebook documents: Markdown cells as Markdown, code cells as
// highlighted listings with their outputs, raw cells as monospace text,
// with "In [n]:" and "Out [n]:" prompts in a gutter.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pilvar/core/lang.hpp"
#include "pilvar/core/options.hpp"
#include "pilvar/emit/context.hpp"
#include "pilvar/emit/document.hpp"
#include "pilvar/emit/formats/notebook/model.hpp"

namespace pilvar::emit::formats::notebook {

// The body of a notebook's document; `source_name` is the title of last
// resort. Never fails: what cannot be shown is left out or shown as text.
EmitBody emit_body(const Notebook& notebook, std::string_view source_name, const core::ConvertOptions& options,
                   const EmitContext& context);

// The notebook's own title, else the first level-1 heading of a Markdown
// cell, else the source name; cleaned and trimmed.
std::string title_of(const Notebook& notebook, std::string_view source_name);

// The highlighting language of the code of a notebook in `language`
// ("python" when absent); nothing for a language without highlighting.
std::optional<std::string_view> kernel_lang(std::optional<std::string_view> language);

// "In [3]:", "In [ ]:" without a count; "Out [3]:", "Out [ ]:".
std::string in_prompt(core::Lang lang, std::optional<std::uint64_t> count);
std::string out_prompt(core::Lang lang, std::optional<std::uint64_t> count);

namespace hidden {

// What of a cell its metadata hides.
struct Hidden {
  bool input = false;    // a code cell's source
  bool outputs = false;  // a code cell's outputs
  bool cell = false;     // a Markdown or raw cell

  friend bool operator==(const Hidden&, const Hidden&) = default;
};

// Nothing is hidden unless `respect` is set.
Hidden hidden(const std::optional<Json>& metadata, bool respect);

}  // namespace hidden

}  // namespace pilvar::emit::formats::notebook
