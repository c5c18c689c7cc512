#pragma once
// The writer state of one Markdown text and the writers that share it.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "markdown/node.hpp"
#include "pilvar/core/warning.hpp"
#include "pilvar/emit/context.hpp"
#include "pilvar/emit/formats/embed.hpp"
#include "pilvar/emit/markdown/html/tokenize.hpp"
#include "pilvar/emit/markdown/markdown.hpp"
#include "pilvar/emit/markdown/session.hpp"
#include "pilvar/emit/svo/buf.hpp"
#include "pilvar/emit/virtual_files.hpp"
#include "unicode/white_space.hpp"

namespace pilvar::emit::markdown {

namespace tokenize = html::tokenize;

// Notes opened inside notes beyond this depth are shown as their number,
// which bounds the writers' recursion on hostile chains of notes.
inline constexpr std::size_t kMaxOpenNotes = 4;
// HTML elements nested deeper than this are written as their content: the
// typesetter counts each against the same limit of nested show rules as
// the lists and quotes around them.
inline constexpr std::uint64_t kMaxHtmlDepth = kMaxShownNesting;

// An attachment once read: the file it became, or why it could not.
struct ReadAttachment {
  std::string path;  // empty when unreadable
  std::optional<formats::embed::PixelSize> size;
  core::MissingImageReason reason{};
};

struct MdContext {
  std::string plain;
  VirtualFiles files;
  std::vector<core::Warning> warnings;
  std::vector<const Node*> unreferenced;
  std::vector<std::uint32_t> open_footnotes;
  std::string pending_notes;
  std::map<std::string, const Node*, std::less<>> definitions;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> heading_levels;
  EmitContext emit;
  std::uint32_t label_scope = 0;
  std::uint64_t table_depth = 0;
  std::uint64_t row_count = 0;
  std::uint64_t cell_count = 0;
  bool line_start = true;
  std::string source_name;
  std::string_view source;
  std::uint64_t nesting = 0;
  std::uint64_t formula_failures = 0;
  std::uint64_t formula_counter = 0;
  const Attachments* attachments = nullptr;
  // By the attachment's text: one referred to many times is decoded once.
  std::map<const std::string*, ReadAttachment> read_attachments;
  std::uint32_t footnote_offset = 0;
  bool math_source = false;
  bool accessible = false;
  // Notes written (or being written), by number: only these may be
  // referred to by label, since a label that names nothing fails the
  // typesetting.
  std::set<std::uint32_t> written_notes;
  // Byte offsets of the source's line starts, filled on first use.
  std::vector<std::size_t> line_starts;
  std::uint64_t html_depth = 0;
};

// Visible text of a node and its descendants.
std::string plain_text(const Node& node);
// Ends the plain text's line: a line feed unless it is empty or already
// ends one (formula closing marks do not count).
void end_plain_line(std::string& plain);
// The same, then the texts of the notes referenced on that line.
void end_line(MdContext& ctx);
std::uint8_t accessible_depth(std::vector<std::pair<std::uint8_t, std::uint8_t>>& levels, std::uint8_t level);
// The first strong character, outside isolates, is right to left.
bool is_rtl(std::string_view text);
std::string trimmed(std::string_view text);

void emit_blocks(MdContext& ctx, const Node& parent, svo::SvoBuf& buf, bool tight);
void emit_block(MdContext& ctx, const Node& node, svo::SvoBuf& buf, bool tight);
void emit_table(MdContext& ctx, const Node& table, svo::SvoBuf& buf, const Node* lead);
void collect_footnotes(MdContext& ctx, const Node& document);
// Warns, once per warning list, when some of the parsed document's text is
// shown as written (its flag, set by `parse`).
void note_as_written(MdContext& ctx, const Node& document);
// Nesting was written flat past the depth whose levels are shown: warned
// once per document.
void note_flattened(MdContext& ctx);
void emit_notes(MdContext& ctx, svo::SvoBuf& buf);

void write_inline(MdContext& ctx, const Node& node, svo::SvoBuf& buf);
void inline_children(MdContext& ctx, const Node& node, svo::SvoBuf& buf);
void write_math(MdContext& ctx, std::string_view source, bool display, svo::SvoBuf& buf);
// The target a link is written with: a web or contact address, trimmed.
// Any other target leaves the link as its text; a refused one is counted
// into the document's warnings.
std::optional<std::string> link_target(MdContext& ctx, std::string_view url);

namespace html {
using Piece = std::variant<tokenize::Token, const Node*>;
std::vector<Piece> of_children(const Node& node);
void emit_parts(MdContext& ctx, const std::vector<Piece>& pieces, svo::SvoBuf& buf, bool block);
}  // namespace html

namespace image {
void emit_image(MdContext& ctx, std::string_view url, std::string_view alt, svo::SvoBuf& buf);
}  // namespace image

std::string percent_decode(std::string_view text);

}  // namespace pilvar::emit::markdown
