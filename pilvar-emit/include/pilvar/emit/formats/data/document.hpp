#pragma once
// The Readable view of a data file: a header naming the file and counting
// its values, then the values rendered as fields, headings, lists and
// tables. XML texts go to the XML readable view. A text the view cannot
// show gives its problem, and the pipeline shows the file as code instead.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "pilvar/core/code_langs.hpp"
#include "pilvar/core/lang.hpp"
#include "pilvar/emit/document.hpp"
#include "pilvar/emit/formats/data/render.hpp"
#include "pilvar/emit/formats/xml/problem.hpp"
#include "selvo/utils/expected.hpp"

namespace pilvar::emit::formats::data {

using xml::parse::DataProblem;

// What the header counts.
enum class CountKind : std::uint8_t { Fields, Records, Items, Value };

// How the header of a tree counts it: an object by its fields, an array of
// objects by its records, another array by its items, a scalar as a value.
std::pair<CountKind, std::uint64_t> count_of(const DataNode& root);

// The number of values of a data file; none only for JSON that is invalid
// or nested too deeply.
std::optional<std::uint64_t> count_values(core::DataFormat format, std::string_view text);

// None when the Readable view can show the text, else its first problem.
std::optional<DataProblem> readable(core::DataFormat format, std::string_view text);

// What the options panel says of a text the Readable view cannot show.
std::string problem_text(core::Lang lang, const DataProblem& problem);

// The header lead, "{format} · {count} fields" and the like, its two lines
// added to the renderer's text.
Lead header(Renderer& renderer, const DataInput& input, CountKind kind, std::uint64_t count);

// The info line of a header for a format's display name.
std::string info_line(core::Lang lang, std::string_view format, CountKind kind, std::uint64_t count);

// The document body, or the problem that sends the file to the code view.
selvo::utils::Expected<EmitBody, DataProblem> emit_body(std::string_view text, const DataInput& input,
                                                        core::Lang lang);

}  // namespace pilvar::emit::formats::data
