#pragma once
// A linear look at how deep an HTML text nests, in front of the parser.
// The parser checks its stack of open elements from the top for most tags,
// so its time grows with the square of the nesting depth: a hundred
// thousand nested elements would take many seconds. Text nested deeper than
// the parser should see is rewritten without the tags beyond that depth;
// its text stays, as the tree builder's depth limit would keep it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pilvar::emit::formats::html::detail {

// The depth from which tags are dropped: twice the tree's own limit of
// 512, so that trees within that limit come out exactly as parsed even
// where the estimate runs high, and low enough that the parser's work per
// token (it scans its stack for many of them) stays small.
inline constexpr std::size_t kParserDepth = 1024;

// More attributes on one tag are left out: the parser compares each
// attribute with every earlier one of its tag.
inline constexpr std::size_t kMaxAttributes = 256;

// Reopening the formatting elements that other tags closed makes a copy of
// each, as many as the depth limit at a time, and markup can ask for that
// after every few bytes. Past this many copies the rest of the text keeps
// its text but loses its tags.
inline constexpr std::size_t kMaxReopened = 200000;

struct Screened {
  std::string text;
  bool flattened = false;  // tags were left out, not only attributes
};

// The text without the tags that would open elements (or active
// formatting elements) beyond `limit` levels, by an estimate of the
// parser's stack that does not fall short of it by more than a small
// factor, without the tags after kMaxReopened copies and without the
// attributes past kMaxAttributes; nothing when the text stays within
// these limits.
std::optional<Screened> screen_tags(std::string_view text, std::size_t limit = kParserDepth);

}  // namespace pilvar::emit::formats::html::detail
