#pragma once
// Header and footer slots. A slot text may hold tokens, a name in braces:
// the title, the author and the file name are filled in here; the page
// number, page count, date (and the file name of a merged document) are
// handed to the theme as token markers, (tok: "page").

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pilvar/emit/svo/val.hpp"

namespace pilvar::core {
struct HeaderFooter;
}

namespace pilvar::emit::svo::hf {

// The slot tokens, in the order they are tried.
inline constexpr std::array<std::string_view, 6> kSlotTokens = {"page", "pages", "file",
                                                                "title", "date", "author"};
// The tokens of the long date pattern.
inline constexpr std::array<std::string_view, 3> kDateTokens = {"month", "day", "year"};

struct Literal {
  std::string text;  // never empty
  friend bool operator==(const Literal&, const Literal&) = default;
};

struct Token {
  std::string_view name;  // one of the names the caller allowed
  friend bool operator==(const Token&, const Token&) = default;
};

// One piece of a split text.
using Part = std::variant<Literal, Token>;

// What slot tokens are filled with; `file` is absent in a merged document,
// where the layout fills it per part.
struct SlotContext {
  std::string_view title;
  std::string_view author;
  std::optional<std::string_view> file;
};

// Splits a text into literal pieces and the allowed tokens it names exactly.
std::vector<Part> split(std::string_view text, std::span<const std::string_view> allowed);

// True when some slot text, split with the slot tokens, holds `token`.
bool uses(std::span<const std::string_view> slots, std::string_view token);

// The token marker of a name: (tok: "name").
Val token_marker(std::string_view name);

// The array value of one slot: string items and token markers.
Val slot_val(std::string_view slot, const SlotContext& context);

// (left: ..., center: ..., right: ...) of a header or footer.
Val slot_dict(const core::HeaderFooter& slots, const SlotContext& context);

}  // namespace pilvar::emit::svo::hf
