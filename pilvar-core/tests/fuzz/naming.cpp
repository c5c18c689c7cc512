// Names made from any text are safe to create: no separators, no control or
// reserved characters, no device names, never empty, "." or "..", within the
// length limit, and stable when sanitized again; a typed output name is
// never a hidden one. Typed names only lose characters, plans never give two
// files one name, and the natural order is a consistent order. The input is a list of names separated by line feeds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pilvar/core/naming.hpp"
#include "selvo/utils/utf8.hpp"

namespace {

using namespace pilvar::core::naming;

void check(bool ok) {
  if (!ok) std::abort();
}

// Decodes strict UTF-8; false on any invalid sequence.
bool decode(std::string_view text, std::u32string& out) {
  out.clear();
  if (!selvo::utils::utf8::is_valid(text)) return false;
  for (const char32_t c : selvo::utils::utf8::chars(text)) out.push_back(c);
  return true;
}

bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool within_limit(std::string_view text, const std::u32string& chars) {
  return chars.size() <= kMaxNameChars && text.size() <= kMaxNameBytes;
}

std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

void check_name(std::string_view name) {
  std::u32string chars;
  check(decode(name, chars));
  check(!chars.empty() && within_limit(name, chars));
  for (char32_t c : chars) check(!sanitize::is_forbidden(c));
  check(!is_space(chars.front()));
  check(!is_space(chars.back()) && chars.back() != U'.');
  check(name != "." && name != "..");
  std::string base(name.substr(0, name.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) check(base != device);
  if (base.size() == 4 && base[3] >= '0' && base[3] <= '9') check(!base.starts_with("COM") && !base.starts_with("LPT"));
  check(sanitize::sanitize(name) == name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  check_name(sanitize::sanitize(input));
  // A typed output name is a safe name and never a hidden one.
  const std::string stem = sanitize::typed_stem(input);
  check_name(stem);
  check(stem.front() != '.');

  const auto typed = sanitize::filter_typed(input);
  std::u32string chars;
  check(decode(typed.text, chars));
  check(within_limit(typed.text, chars));
  for (char32_t c : chars) check(!sanitize::is_forbidden(c));
  const auto clipped = sanitize::clip(typed.text);
  check(clipped.text == typed.text && !clipped.cut);

  std::vector<std::string_view> names;
  for (std::size_t start = 0; start <= input.size() && names.size() < 64;) {
    const std::size_t end = std::min(input.find('\n', start), input.size());
    names.push_back(input.substr(start, end - start));
    start = end + 1;
  }

  check_name(paste::paste_default_stem(input, "2026-01-31", pilvar::core::Lang::En));

  std::vector<plan::PlanInput> inputs;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string_view name = names[i];
    plan::PlanInput in;
    in.source = std::filesystem::path(i % 3 == 0 ? "/d" : "/e") / std::string(name);
    if (i % 2 == 1) in.typed_name = std::string(name);
    inputs.push_back(std::move(in));
  }
  const auto plans = plan::plan_outputs(inputs, size % 2 == 0, std::nullopt);
  check(plans.size() == inputs.size());
  for (std::size_t i = 0; i < plans.size(); ++i) {
    check(plans[i].source == inputs[i].source);
    for (std::size_t j = 0; j < i; ++j) {
      check(plans[i].folder != plans[j].folder || ascii_lower(plans[i].stem) != ascii_lower(plans[j].stem));
    }
  }

  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    const auto forward = natural::natural_cmp(names[i], names[i + 1]);
    const auto backward = natural::natural_cmp(names[i + 1], names[i]);
    check((forward < 0) == (backward > 0) && (forward == 0) == (backward == 0));
    check((forward == 0) == (names[i] == names[i + 1]));
  }
  return 0;
}
