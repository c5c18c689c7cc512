/*
 * Builds the errors and hinted messages that the rest of the library reports. The message builders
 * return a text with hints but no location; `error_at_span` then ties such a message to a span and
 * yields a list with a single error. The unknown-variable builders look at the name itself to
 * choose hints that fit the likely mistake.
 */
#include "selvo/library/diag.hpp"

#include <algorithm>
#include <string>

#include "selvo/utils/utf8.hpp"

namespace selvo::library {

DiagnosticSpan DiagnosticSpan::file_range(FileId id, std::uint64_t start, std::uint64_t end) {
  // The end is capped at the largest offset a span can hold, so a range in a huge file is cut
  // rather than overflowing.
  end = std::min<std::uint64_t>(end, Span::kOffsetMax);
  return {Span::from_offset(id, start), end};
}

DiagList error_at_span(Span span, const SharedString& message) {
  return DiagList{SourceDiagnostic::error(span, message)};
}

DiagList error_at_span(Span span, const HintedString& message) {
  SourceDiagnostic error = SourceDiagnostic::error(span, std::string_view(message.message));
  // Hints are carried over one by one in their order, so the order in which a builder pushes them
  // is the order in the diagnostic.
  for (const std::string& hint : message.hints) error.hint(std::string_view(hint));
  return DiagList{std::move(error)};
}

HintedString internal_error(std::string_view message, CodePlace where) {
  std::string text = "internal error: ";
  text.append(message);
  text.append(" (occurred at ");
  text.append(where.file);
  text.append(":");
  text.append(std::to_string(where.line));
  text.append(":");
  text.append(std::to_string(where.column));
  text.append(")");
  return HintedString{std::move(text), {"please report this as a bug"}};
}

HintedString deprecation_message(std::string_view message, std::optional<std::string_view> until) {
  HintedString hinted{std::string(message), {}};
  // Without a version in `until` the message has no hints at all.
  if (until) {
    std::string hint = "it will be removed in Selvo ";
    hint.append(*until);
    hinted.hints.push_back(std::move(hint));
  }
  return hinted;
}

namespace {

std::string joined(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out.append(part);
  return out;
}

}  // namespace

HintedString unknown_variable(std::string_view name) {
  HintedString hinted{joined({"unknown variable: ", name}), {}};
  // A hyphen can be part of a name, so `a-b-c` without spaces is looked up as one variable. The
  // hint then offers `a - b - c`, and two or more hyphens turn "sign" into "signs".
  auto minuses = std::count(name.begin(), name.end(), '-');
  if (minuses > 0) {
    std::string spaced;
    for (char c : name) {
      if (c == '-') {
        spaced.append(" - ");
      } else {
        spaced.push_back(c);
      }
    }
    hinted.hints.push_back((
        joined({"if you meant to use subtraction, try adding spaces around the minus sign",
                minuses >= 2 ? "s" : "", ": `", spaced, "`"})));
  }
  return hinted;
}

HintedString unknown_variable_in_math(std::string_view name, bool in_global_scope) {
  HintedString hinted{joined({"unknown variable: ", name}), {}};
  // The literals are tested first, so `none` gets the hint about the hash whatever
  // `in_global_scope` says.
  if (name == "none" || name == "auto" || name == "true" || name == "false") {
    hinted.hints.push_back((
        joined({"if you meant to use a literal, try adding a hash before it: `#", name, "`"})));
  } else if (in_global_scope) {
    hinted.hints.push_back((
        joined({"`", name, "` is not available directly in math, but is in the standard library"})));
    hinted.hints.push_back((
        joined({"to access `", name, "` in code mode you can add a hash: `#", name, "`"})));
    hinted.hints.push_back((joined({"or access `", name,
                                     "` in math mode by using the `std` module: `std.", name,
                                     "`"})));
  } else {
    std::string letters;
    // Steps by whole UTF-8 characters, so a multi-byte letter is not torn apart: `xyz` becomes `x
    // y z`, with no space in front.
    for (std::size_t pos = 0; pos < name.size();) {
      std::size_t len = utils::utf8::decode(name, pos).len;
      if (pos != 0) letters.push_back(' ');
      letters.append(name.substr(pos, len));
      pos += len;
    }
    hinted.hints.push_back((joined(
        {"if you meant to display multiple letters as is, try adding spaces between each letter: `",
         letters, "`"})));
    hinted.hints.push_back((joined(
        {"or if you meant to display this as text, try placing it in quotes: `\"", name, "\"`"})));
  }
  return hinted;
}

HintedString cannot_mutate_constant(std::string_view name) {
  return HintedString{joined({"cannot mutate a constant: ", name}), {}};
}

}  // namespace selvo::library
