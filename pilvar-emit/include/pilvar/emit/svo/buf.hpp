#pragma once
// The append-only markup buffer every generator writes through. Text goes
// in as string literals; beside the text the buffer keeps one record per
// typeset formula with the byte range of its call.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pilvar/emit/math/formulas.hpp"
#include "pilvar/emit/svo/label.hpp"
#include "pilvar/emit/svo/val.hpp"

namespace pilvar::emit::svo {

// One argument of a call; an empty name makes it positional.
struct Arg {
  std::string_view name;
  Val value;
};

class SvoBuf final {
 public:
  // Invariant: every record's start <= end <= markup.size(), and the bytes
  // between are exactly its call.
  std::string markup;
  std::vector<math::Formula> formulas;

  // "#" + the string literal; nothing for an empty text.
  void text(std::string_view text);
  // Moves `other` to the end; its records shift by the former length.
  void append(SvoBuf other);
  // Copies a value to the end; its records shift by the former length.
  void push_val(const Val& value);
  // "(a, name: b)"; "()" without arguments.
  void push_args(std::span<const Arg> args);
  void push_args(std::initializer_list<Arg> args) { push_args(std::span(args.begin(), args.size())); }
  // "#" + a template or built-in function name + the argument list.
  void call_void(std::string_view name, std::span<const Arg> args);
  void call_void(std::string_view name, std::initializer_list<Arg> args) {
    call_void(name, std::span(args.begin(), args.size()));
  }
  // "#raw(code, lang: ..., block: true)".
  void raw_code(std::string_view code, std::optional<std::string_view> lang, bool block);
  // "#pvr-math-src(src, block: true)".
  void math_src(std::string_view source, bool display);
  // A typeset formula: "#pvr-math(block: true, alt: ..., eval(...))", with
  // its record appended.
  void formula(std::string_view source, std::string_view converted, bool display,
               std::optional<std::string_view> alt, std::uint64_t plain_start,
               std::uint64_t plain_end);
  // "<prefix-scope-number>"; the scope part only when scope is not 0.
  void label_in(std::string_view prefix, std::uint32_t scope, std::uint32_t number);
  // "#metadata(none)<name>": an invisible element carrying the label.
  void anchor(const Label& label);
  void set_heading_offset(std::uint64_t offset);
  void set_document_author(std::string_view author);
  // Ends a paragraph: the text then ends in two line feeds (or is empty).
  void parbreak();
};

// Whether markup is white space only once every "#linebreak()" is taken
// out: a body or a piece of one that would show nothing.
bool shows_nothing(std::string_view markup);

}  // namespace pilvar::emit::svo
