#pragma once
// The Readable view's renderer: a data tree becomes fields, headings,
// inline runs, lists and tables, with the plain text of everything shown
// collected beside the markup. Values nested too deeply become one line of
// code, so the renderer's recursion is bounded whatever the tree's depth.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pilvar/core/code_langs.hpp"
#include "pilvar/core/lang.hpp"
#include "pilvar/emit/formats/data/tree.hpp"
#include "pilvar/emit/svo/buf.hpp"
#include "pilvar/emit/svo/val.hpp"

namespace pilvar::core {
struct ConvertOptions;
}

namespace pilvar::emit::formats::data {

// Depth at which a value is shown as its one-line form instead.
inline constexpr std::uint64_t kCodeDepth = 13;
// Most columns of a table that does not stand in the document's flow.
inline constexpr std::size_t kMaxNestedColumns = 8;
// Most heading level a nested member in the flow gets a heading at.
inline constexpr std::uint64_t kMaxHeadingDepth = 4;

// How a leaf value looks; the numbers are part of the stored table looks.
enum class Look : std::uint8_t { Plain = 0, Lit = 1, Empty = 2, Url = 3 };

struct Leaf {
  Look look = Look::Plain;
  std::string text;
  friend bool operator==(const Leaf&, const Leaf&) = default;
};

// What is written just before a value.
struct Lead {
  struct Header {
    std::string name;
    std::string info;
  };
  struct Heading {
    std::uint64_t depth = 1;
    std::string text;
  };
  std::variant<Header, Heading> value;

  // The lead and a blank line.
  void write(svo::SvoBuf& buf) const;
  // The lead as a content value, "[...]".
  svo::Val before() const;
};

// What the pipeline says about a data file.
struct DataInput {
  std::string_view name;  // the display name
  std::string_view ext;   // without the dot; empty for none
  const core::ConvertOptions& options;
  core::DataFormat format = core::DataFormat::Json;
};

class Renderer final {
 public:
  Renderer(const core::ConvertOptions& options, core::Lang lang) : options(options), lang(lang) {}
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // The plain text shown so far, in document order.
  std::string text;
  const core::ConvertOptions& options;
  core::Lang lang;

  // Writes `node`: `depth` counts container levels from the root, `flow`
  // is false inside list items and blocks, `heading_depth` is the level a
  // nested member gets here.
  void value(svo::SvoBuf& buf, const DataNode& node, std::uint64_t depth, bool flow,
             std::uint64_t heading_depth, const Lead* lead);
  // `value`, or the one-line form as code from `kCodeDepth` on.
  void value_at(svo::SvoBuf& buf, const DataNode& node, std::uint64_t depth, bool flow,
                std::uint64_t heading_depth, const Lead* lead);
  // A code block without line numbers; `language` empty for none.
  void code(svo::SvoBuf& buf, std::string_view source, std::string_view language);

 private:
  void array(svo::SvoBuf& buf, const DataNode::Array& array, std::uint64_t depth, bool flow,
             std::uint64_t heading_depth, const Lead* lead);
  void object(svo::SvoBuf& buf, const DataNode::Object& object, std::uint64_t depth, bool flow,
              std::uint64_t heading_depth, const Lead* lead);
  // A leaf into a fresh buffer, its text and a line feed into `text`.
  svo::SvoBuf leaf_line(const DataNode& node);
};

namespace scalar {

Leaf leaf(const DataNode& node);
// Appends the leaf's text to the renderer's text and writes its markup.
void draw(svo::SvoBuf& buf, const DataNode& node, Renderer& renderer);
// Tabs as four spaces, other controls as control pictures (C1 as U+FFFD).
std::string display(std::string_view text);
bool is_url(std::string_view text);
// A table cell: the literal for `Plain`, else "(t: ..., s: ...)".
svo::Val cell_val(Look look, std::string_view text);

}  // namespace scalar

// The label of a key: its displayable text, `""` when empty.
std::string label(std::string_view key);

namespace table {

// An array of like objects as a table.
struct Records {
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
  std::vector<bool> numeric;
  std::vector<std::vector<Look>> looks;  // per row, per column

  // A `pvr-table` inside a list or block.
  void draw_nested(svo::SvoBuf& buf, Renderer& renderer) const;
  // A `pvr-csv` table in the document's flow.
  void draw_flow(svo::SvoBuf& buf, const core::ConvertOptions& options, core::Lang lang,
                 std::uint64_t group_depth, const std::optional<svo::Val>& before,
                 std::string& text) const;

  Look look(std::size_t row, std::size_t column) const;
};

// The items as a table, or nothing when they are not like enough.
std::optional<Records> records(std::span<const DataNode> items);

}  // namespace table

// The display name of a format: the code-language name of the extension,
// or the extension in capitals.
std::string format_label(std::string_view ext, core::Lang lang);

// Appends the name and info lines to `text` and returns the header lead.
Lead header_pair(std::string& text, std::string_view name, std::string_view info);

}  // namespace pilvar::emit::formats::data
