#include "pilvar/emit/formats/epub/read.hpp"

#include <algorithm>
#include <cstdint>

#include "pilvar/core/utf8.hpp"
#include "selvo/utils/utf8.hpp"

namespace pilvar::emit::formats::epub::read {
namespace {

using selvo::utils::unexpected;

std::string_view as_chars(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string decode_utf16(std::span<const std::uint8_t> bytes, bool little_endian) {
  constexpr char32_t kReplacement = 0xFFFD;
  std::string out;
  out.reserve(bytes.size());
  const std::size_t units = bytes.size() / 2;
  const auto unit = [&](std::size_t i) -> char32_t {
    const std::uint8_t a = bytes[2 * i];
    const std::uint8_t b = bytes[2 * i + 1];
    return little_endian ? char32_t(a | (b << 8)) : char32_t((a << 8) | b);
  };
  for (std::size_t i = 0; i < units; ++i) {
    const char32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      const char32_t low = unit(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        selvo::utils::utf8::append(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    selvo::utils::utf8::append(out, (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : u);
  }
  return out;
}

}  // namespace

std::string decode_text(std::span<const std::uint8_t> bytes) {
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    return selvo::utils::utf8::to_valid(as_chars(bytes.subspan(3)));
  }
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return decode_utf16(bytes.subspan(2), true);
  if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return decode_utf16(bytes.subspan(2), false);
  return selvo::utils::utf8::to_valid(as_chars(bytes));
}

selvo::utils::Expected<std::string, FormatError> read_text(source::BookSource& source, std::string_view path) {
  auto bytes = source.read(path);
  if (!bytes) {
    if (bytes.error().kind() == FormatError::Kind::ZipEncrypted) return unexpected(FormatError::ebook_drm());
    return unexpected(std::move(bytes).error());
  }
  return decode_text(*bytes);
}

std::string media_type_of(std::string_view media_type) {
  std::string essence(core::utf8::trim(media_type.substr(0, media_type.find(';'))));
  std::transform(essence.begin(), essence.end(), essence.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; });
  return essence;
}

const package::Item* nav_item(const std::vector<package::Item>& items) {
  const auto found = std::find_if(items.begin(), items.end(), [](const package::Item& item) {
    return std::find(item.properties.begin(), item.properties.end(), "nav") != item.properties.end();
  });
  return found == items.end() ? nullptr : &*found;
}

}  // namespace pilvar::emit::formats::epub::read
