/*
 * Cuts header and footer slots at "{name}" tokens and turns them into values for the template.
 * Each slot becomes an array: title, author and a known file name are filled in as text, and the
 * other tokens stay as markers. The search for a token uses the same split, so it finds just what
 * the conversion would see.
 */
#include "pilvar/emit/svo/hf.hpp"

#include <algorithm>
#include <utility>

#include "pilvar/core/options.hpp"


namespace pilvar::emit::svo::hf {

// Only names in `allowed` become tokens. With "page" allowed, "a {x} {page}" gives the literal "a
// {x} " and the token "page". Empty literals are never added, so an empty text gives no parts.
std::vector<Part> split(std::string_view text, std::span<const std::string_view> allowed) {
  std::vector<Part> parts;
  std::string pending;
  std::size_t at = 0;
  for (;;) {
    const std::size_t open = text.find('{', at);
    if (open == std::string_view::npos) {
      pending.append(text.substr(at));
      break;
    }
    pending.append(text.substr(at, open - at));
    const std::size_t close = text.find('}', open + 1);
    if (close != std::string_view::npos) {
      const std::string_view name = text.substr(open + 1, close - open - 1);
      const auto found = std::find(allowed.begin(), allowed.end(), name);
      if (found != allowed.end()) {
        if (!pending.empty()) parts.emplace_back(Literal{std::exchange(pending, {})});
        parts.emplace_back(Token{*found});
        at = close + 1;
        continue;
      }
    }
    // Not a token: the brace is text, and what follows it is scanned again.
    pending += '{';
    // Going on right after the brace, not after the closing one, lets "{{page}" still give a "{"
    // and the token.
    at = open + 1;
  }
  if (!pending.empty()) parts.emplace_back(Literal{std::move(pending)});
  return parts;
}

// Compares parsed tokens, so the bare word "date" in a slot does not count as the token.
bool uses(std::span<const std::string_view> slots, std::string_view token) {
  return std::any_of(slots.begin(), slots.end(), [&](std::string_view slot) {
    const std::vector<Part> parts = split(slot, kSlotTokens);
    return std::any_of(parts.begin(), parts.end(), [&](const Part& part) {
      const Token* t = std::get_if<Token>(&part);
      return t != nullptr && t->name == token;
    });
  });
}

// A dictionary such as (tok: "page"), which the template can tell from the plain strings in the
// same array.
Val token_marker(std::string_view name) { return Val::dict({{"tok", Val::str(name)}}); }

Val slot_val(std::string_view slot, const SlotContext& context) {
  std::vector<Val> items;
  std::string pending;
  // Literals and filled-in values next to each other gather in `pending` and become one string.
  const auto flush = [&] {
    if (!pending.empty()) items.push_back(Val::str(std::exchange(pending, {})));
  };
  for (const Part& part : split(slot, kSlotTokens)) {
    if (const Literal* literal = std::get_if<Literal>(&part)) {
      pending += literal->text;
      continue;
    }
    const std::string_view name = std::get<Token>(part).name;
    if (name == "title") {
      pending += context.title;
    } else if (name == "author") {
      pending += context.author;
    } else if (name == "file" && context.file) {
      pending += *context.file;
    } else {
      // Reached by tokens with no value here, "file" without a file name among them. The text
      // gathered so far must go first to keep the order.
      flush();
      items.push_back(token_marker(name));
    }
  }
  flush();
  return Val::array(std::move(items));
}

Val slot_dict(const core::HeaderFooter& slots, const SlotContext& context) {
  return Val::dict({{"left", slot_val(slots.left, context)},
                    {"center", slot_val(slots.center, context)},
                    {"right", slot_val(slots.right, context)}});
}

}  // namespace pilvar::emit::svo::hf
