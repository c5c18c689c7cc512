#include "chars.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace pilvar::text::table::detail {
namespace {

const std::uint8_t* bytes(std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

}  // namespace

char32_t next_char(std::string_view text, std::size_t& pos) {
  auto i = static_cast<std::int32_t>(pos);
  UChar32 c;
  U8_NEXT(bytes(text), i, static_cast<std::int32_t>(text.size()), c);
  pos = static_cast<std::size_t>(i);
  return c < 0 ? char32_t{0xFFFD} : static_cast<char32_t>(c);
}

char32_t prev_char(std::string_view text, std::size_t& end) {
  auto i = static_cast<std::int32_t>(end);
  UChar32 c;
  U8_PREV(bytes(text), 0, i, c);
  end = static_cast<std::size_t>(i);
  return c < 0 ? char32_t{0xFFFD} : static_cast<char32_t>(c);
}

}  // namespace pilvar::text::table::detail
