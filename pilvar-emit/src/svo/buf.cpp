/*
 * Builds template markup by appending to one string, and records for each formula the byte range
 * its call takes up in that string. Text, code and formula sources go in as escaped string
 * literals, while function names, label prefixes and argument values are written as they are. When
 * another buffer or value is joined on, its formula ranges move by the length already written, so
 * markup and formulas have to be added together.
 */
#include "pilvar/emit/svo/buf.hpp"

#include <charconv>

#include "pilvar/core/utf8.hpp"
#include "pilvar/emit/svo/literal.hpp"
#include "pilvar/emit/svo/templates.hpp"

namespace pilvar::emit::svo {
namespace {

void append_decimal(std::string& out, std::uint64_t value) {
  char digits[24];
  // The largest 64-bit value has 20 digits, so 24 bytes are enough and the conversion cannot run
  // out of room.
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  (void)error;
  out.append(digits, end);
}

}  // namespace

void SvoBuf::text(std::string_view text) {
  // Empty text leaves the buffer untouched instead of adding an empty string literal.
  if (text.empty()) return;
  markup += '#';
  append_str_lit(markup, text);
}

void SvoBuf::append(SvoBuf other) {
  Val::take(Val{std::move(other.markup), std::move(other.formulas)}, markup, formulas);
}

void SvoBuf::push_val(const Val& value) {
  // Read before the markup grows, since it is where the value will start. A formula at 3 to 9 in
  // the value, pushed after 10 bytes, ends up at 13 to 19.
  const std::uint64_t offset = markup.size();
  markup += value.markup;
  formulas.reserve(formulas.size() + value.formulas.size());
  // Each formula is a copy, so the caller's value keeps its own ranges and can be pushed again.
  for (math::Formula f : value.formulas) {
    f.start += offset;
    f.end += offset;
    formulas.push_back(std::move(f));
  }
}

void SvoBuf::push_args(std::span<const Arg> args) {
  markup += '(';
  bool first = true;
  for (const Arg& arg : args) {
    if (!first) markup += ", ";
    first = false;
    // An argument with an empty name is written as a positional one.
    if (!arg.name.empty()) {
      markup += arg.name;
      markup += ": ";
    }
    push_val(arg.value);
  }
  markup += ')';
}

void SvoBuf::call_void(std::string_view name, std::span<const Arg> args) {
  markup += '#';
  markup += name;
  push_args(args);
}

void SvoBuf::raw_code(std::string_view code, std::optional<std::string_view> lang, bool block) {
  markup += "#raw(";
  append_str_lit(markup, code);
  if (lang && !lang->empty()) {
    markup += ", lang: ";
    append_str_lit(markup, *lang);
  }
  if (block) markup += ", block: true";
  markup += ')';
}

void SvoBuf::math_src(std::string_view source, bool display) {
  markup += '#';
  markup += templates::kPvrMathSrc;
  markup += '(';
  append_str_lit(markup, source);
  if (display) markup += ", block: true";
  markup += ')';
}

// The recorded range runs from the '#' to just past the last parenthesis. The record also keeps
// the markup that math_src writes for the same source and display mode. The plain range is stored
// as given, and later joins shift only start and end.
void SvoBuf::formula(std::string_view source, std::string_view converted, bool display,
                     std::optional<std::string_view> alt, std::uint64_t plain_start,
                     std::uint64_t plain_end) {
  SvoBuf fallback;
  fallback.math_src(source, display);
  const std::uint64_t start = markup.size();
  markup += '#';
  markup += templates::kPvrMath;
  markup += '(';
  if (display) markup += "block: true, ";
  if (alt) {
    markup += "alt: ";
    append_str_lit(markup, *alt);
    markup += ", ";
  }
  // The converted formula is a string literal evaluated in math mode, so a quote or bracket in it
  // does not end the call.
  markup += "eval(";
  append_str_lit(markup, converted);
  markup += ", mode: ";
  append_str_lit(markup, "math");
  markup += ", scope: ";
  markup += templates::kPvrLatexScope;
  markup += "))";
  formulas.push_back(math::Formula{std::string(source), std::move(fallback.markup), start,
                                   markup.size(), plain_start, plain_end});
}

// Scope 0 is left out of the label: prefix "n" with number 3 gives <n-3>, and with scope 2 it
// gives <n-2-3>.
void SvoBuf::label_in(std::string_view prefix, std::uint32_t scope, std::uint32_t number) {
  markup += '<';
  markup += prefix;
  markup += '-';
  if (scope != 0) {
    append_decimal(markup, scope);
    markup += '-';
  }
  append_decimal(markup, number);
  markup += '>';
}

void SvoBuf::anchor(const Label& label) {
  markup += "#metadata(none)<";
  // Written without escaping, which works because Label::make admits only ASCII letters, digits,
  // '-' and '_'.
  markup += label.name();
  markup += '>';
}

void SvoBuf::set_heading_offset(std::uint64_t offset) {
  markup += "#set heading(offset: ";
  append_decimal(markup, offset);
  markup += ")\n";
}

void SvoBuf::set_document_author(std::string_view author) {
  markup += "#set document(author: ";
  append_str_lit(markup, author);
  markup += ")\n";
}

// Adds just the line feeds that are lacking: two after "a", one after "a\n", none after "a\n\n" or
// in an empty buffer. Repeated calls therefore add nothing.
void SvoBuf::parbreak() {
  if (markup.empty() || markup.ends_with("\n\n")) return;
  markup += markup.back() == '\n' ? "\n" : "\n\n";
}

bool shows_nothing(std::string_view markup) {
  constexpr std::string_view kBreak = "#linebreak()";
  while (!markup.empty()) {
    const std::size_t next = markup.find(kBreak);
    // When no break is left, next is npos and substr takes the whole rest, so the tail is checked
    // before the loop ends.
    if (!core::utf8::is_blank(markup.substr(0, next))) return false;
    if (next == std::string_view::npos) break;
    markup.remove_prefix(next + kBreak.size());
  }
  return true;
}

}  // namespace pilvar::emit::svo
