#pragma once
// The Readable view of an XML file: the document element and its
// descendants as nested blocks with their attributes as written, runs of
// simple elements as field lists, runs of repeated records as tables,
// mixed content as paragraphs, comments as muted notes. A property list is
// shown as a data tree instead.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pilvar/emit/formats/data/render.hpp"
#include "pilvar/emit/formats/xml/parse.hpp"
#include "pilvar/emit/formats/xml/problem.hpp"
#include "pilvar/emit/svo/buf.hpp"

namespace pilvar::emit::formats::xml::readable {

// Elements below the document element from which content is shown as its
// source markup.
inline constexpr std::uint64_t kCodeDepth = 12;
// Inline depth up to which bold and italic wrappers are written.
inline constexpr std::uint64_t kMaxInlineDepth = 11;

// What the view reads besides the tree.
struct View {
  std::string_view text;
  const parse::Document& document;
  bool hide_prefixes = false;
};

// Writes the body after its header; the parser's problem, with nothing
// written, when the text cannot be read.
std::optional<parse::DataProblem> emit(svo::SvoBuf& buf, data::Renderer& renderer, const data::DataInput& input,
                                       std::string_view text);

void write_children(const View& view, svo::SvoBuf& buf, data::Renderer& renderer, parse::NodeId element,
                    std::uint64_t depth, bool top);
void write_inline(const View& view, svo::SvoBuf& buf, parse::NodeId element, std::string& words,
                  std::uint64_t depth);
void write_comment(svo::SvoBuf& buf, data::Renderer& renderer, const parse::Node& comment);

std::string name_of(const View& view, const parse::Node& element);
std::vector<std::string> attrs_of(const View& view, const parse::Node& element);
// The (key, value) pairs of an element read as a record.
std::vector<data::DataNode::Entry> fields_of(const View& view, const parse::Node& element);

// Runs of XML white space as one space, none at either end.
std::string collapse(std::string_view text);

}  // namespace pilvar::emit::formats::xml::readable
