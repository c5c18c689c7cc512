// Any bytes tokenize without a fault, into well-formed tokens: tag and
// attribute names as the reader defines them, no empty text, and valid UTF-8
// in every token when the source is valid UTF-8. Decoding alone keeps text
// without "&" as it is and never breaks valid UTF-8 either.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "pilvar/emit/markdown/html/entities.hpp"
#include "pilvar/emit/markdown/html/tokenize.hpp"
#include "selvo/utils/utf8.hpp"

namespace {

using namespace pilvar::emit::markdown::html;

bool valid_utf8(std::string_view s) { return selvo::utils::utf8::is_valid(s); }

bool is_tag_name(std::string_view name) {
  if (name.empty() || name.front() < 'a' || name.front() > 'z') return false;
  for (const char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

bool is_attribute_name(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    if ((c >= 'A' && c <= 'Z') || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' ||
        c == '/' || c == '=' || c == '>') {
      return false;
    }
  }
  return true;
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  const bool utf8 = valid_utf8(source);

  for (const tokenize::Token& token : tokenize::tokenize(source)) {
    if (const auto* start = std::get_if<tokenize::Start>(&token)) {
      check(is_tag_name(start->name));
      for (const tokenize::Attribute& a : start->attributes) {
        check(is_attribute_name(a.name));
        check(!utf8 || (valid_utf8(a.name) && valid_utf8(a.value)));
      }
    } else if (const auto* end = std::get_if<tokenize::End>(&token)) {
      check(is_tag_name(end->name));
    } else {
      const std::string& text = std::get<tokenize::Text>(token).text;
      check(!text.empty());
      check(!utf8 || valid_utf8(text));
    }
  }

  const std::string decoded = entities::decode(source);
  check(source.find('&') != std::string_view::npos || decoded == source);
  check(!utf8 || valid_utf8(decoded));
  return 0;
}
