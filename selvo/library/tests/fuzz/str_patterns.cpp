// Runs the string methods over arbitrary UTF-8 text with an arbitrary
// pattern, used both as a plain string and as a regular expression, and
// checks the invariants that hold whatever the input: clusters and code
// points put back together give the text, reversing keeps the length,
// splitting at a plain pattern and joining with it restores it, and every
// walk over matches ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "selvo/library/foundations/bytes.hpp"
#include "selvo/library/foundations/str.hpp"

namespace {

using namespace selvo::library;

void check(bool condition) {
  if (!condition) std::abort();
}

std::string joined(const Array& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.append(separator);
    out.append(parts[i].as_str().view());
  }
  return out;
}

void exercise(const Str& text, const StrPattern& pattern) {
  (void)str::contains(text, pattern);
  (void)str::starts_with(text, pattern);
  (void)str::ends_with(text, pattern);
  (void)str::find(text, pattern);
  (void)str::position(text, pattern);
  (void)str::match(text, pattern);
  (void)str::matches(text, pattern);
  (void)str::split(text, pattern);
  for (bool repeat : {true, false}) (void)str::trim(text, pattern, std::nullopt, repeat);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (validate_utf8(bytes)) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The text, then a NUL, then the pattern.
  const std::size_t split_at = input.find('\0');
  const Str text(input.substr(0, split_at));
  const Str pattern(split_at == std::string_view::npos ? std::string_view() : input.substr(split_at + 1));

  check(joined(str::clusters(text), "") == text.view());
  check(joined(str::codepoints(text), "") == text.view());
  // Reversing twice need not restore the text: a combining mark at the
  // start attaches to the character it lands after.
  check(str::rev(text).size() == text.size());
  (void)str::split(text, std::nullopt);
  (void)str::trim(text, std::nullopt, std::nullopt, true);
  for (UnicodeNormalForm form : {UnicodeNormalForm::Nfc, UnicodeNormalForm::Nfkd}) (void)str::normalize(text, form);
  for (std::int64_t index : {std::int64_t{0}, std::int64_t{1}, std::int64_t{-1}, std::int64_t{3}, INT64_MIN}) {
    (void)str::at(text, index, Value());
    (void)str::slice(text, index, std::nullopt, std::int64_t{2});
  }

  exercise(text, StrPattern(pattern));
  if (!pattern.empty()) {
    check(joined(str::split(text, StrPattern(pattern)), pattern) == text.view());
  }
  if (auto regex = Regex::compile(pattern)) exercise(text, StrPattern(regex.value()));
  return 0;
}
