/*
 * Measures how much text a notebook holds and reads text out of JSON values. Notebook::text_len
 * adds up the bytes of sources and outputs, with outputs cut at the line limit and a rich result
 * counted by its longest text. Cell metadata is not looked at, so hidden cells count too.
 */
#include "pilvar/emit/formats/notebook/model.hpp"

#include <algorithm>
#include <string_view>
#include <type_traits>

#include "selvo/utils/overloaded.hpp"

namespace pilvar::emit::formats::notebook {
namespace {

using selvo::utils::Overloaded;

// The length of `text` up to, not including, its `limit`-th line feed; the
// whole length when it has fewer line feeds or `limit` is 0.
std::uint64_t cut_len(std::string_view text, std::uint32_t limit) {
  if (limit == 0) return text.size();
  std::size_t from = 0;
  for (std::uint32_t seen = 0;;) {
    const std::size_t feed = text.find('\n', from);
    if (feed == std::string_view::npos) return text.size();
    // With a limit of 2, "a\nb\nc" gives 3, the length of "a\nb".
    if (++seen == limit) return feed;
    from = feed + 1;
  }
}

std::uint64_t error_len(const Output::Error& error, std::uint32_t limit) {
  std::string joined;
  for (std::size_t i = 0; i < error.traceback.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += error.traceback[i];
  }
  // The limit cuts only the traceback; the name and the value count in full.
  return error.ename.size() + error.evalue.size() + cut_len(joined, limit);
}

// The longest text the output writer could choose from a rich result.
std::uint64_t data_len(const Output::Data& data, std::uint32_t limit) {
  if (!data.data.is_object()) return 0;
  const auto& bundle = data.data.get_ref<const Json::object_t&>();
  std::uint64_t longest = 0;
  if (const auto json = bundle.find(std::string_view("application/json")); json != bundle.end()) {
    // A compact dump is a single line, so the line limit has nothing to cut. The replace handler
    // keeps invalid UTF-8 from making dump throw.
    longest = json->second.dump(-1, ' ', false, Json::error_handler_t::replace).size();
  }
  for (const std::string_view type : {"text/plain", "text/html", "text/markdown", "text/latex"}) {
    const auto it = bundle.find(type);
    if (it == bundle.end()) continue;
    if (const std::optional<std::string> text = value_text(it->second)) {
      longest = std::max(longest, cut_len(*text, limit));
    }
  }
  return longest;
}

}  // namespace

// Takes a string or a list of strings. List items are joined with nothing between them, so ["a\n",
// "b"] gives "a\nb"; items that are not strings are skipped. An empty list gives an empty string,
// while any other type gives none.
std::optional<std::string> value_text(const Json& value) {
  if (value.is_string()) return value.get_ref<const std::string&>();
  if (!value.is_array()) return std::nullopt;
  std::string text;
  for (const Json& item : value) {
    if (item.is_string()) text += item.get_ref<const std::string&>();
  }
  return text;
}

std::uint64_t Notebook::text_len(std::uint32_t limit, bool show_code, bool show_outputs) const {
  std::uint64_t total = 0;
  for (const Cell& cell : cells) {
    std::visit(Overloaded{
                   [&](const Cell::Code& code) {
                     if (show_code) total += code.source.size();
                     // Leaves the visitor for this cell only; the sum goes on with the next one.
                     if (!show_outputs) return;
                     for (const Output& output : code.outputs) {
                       total += std::visit(
                           Overloaded{
                               [&](const Output::Stream& s) { return cut_len(s.text, limit); },
                               [&](const Output::Error& e) { return error_len(e, limit); },
                               [&](const Output::Data& d) { return data_len(d, limit); },
                           },
                           output.kind);
                     }
                   },
                   [&](const Cell::Markdown& markdown) { total += markdown.source.size(); },
                   [&](const Cell::Raw& raw) { total += raw.source.size(); },
               },
               cell.kind);
  }
  return total;
}

}  // namespace pilvar::emit::formats::notebook
