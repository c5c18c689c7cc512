/*
 * Checks label names so that they can be written between angle brackets without escaping.
 */
#include "pilvar/emit/svo/label.hpp"

namespace pilvar::emit::svo {
namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<Label> Label::make(std::string_view name) {
  // The empty check must come before front(), which needs a character. A name like "2nd" is
  // refused for its first digit.
  if (name.empty() || name.size() > 200 || !is_ascii_letter(name.front())) return std::nullopt;
  for (const char c : name) {
    if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '-' && c != '_') return std::nullopt;
  }
  return Label(std::string(name));
}

}  // namespace pilvar::emit::svo
