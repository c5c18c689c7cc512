#include "sfnt.hpp"

#include <hb.h>

namespace selvo::library::sfnt {

namespace {

constexpr std::uint32_t kCollectionTag = 0x74746366;  // "ttcf"

// The table directory of face `index`: the offset of its header, or none.
std::optional<std::size_t> directory_offset(const View& file, std::uint32_t index) {
  auto tag = file.u32(0);
  if (!tag) return std::nullopt;
  if (*tag != kCollectionTag) {
    if (index != 0) return std::nullopt;
    return 0;
  }
  auto count = file.u32(8);
  if (!count || index >= *count) return std::nullopt;
  auto offset = file.u32(12 + std::size_t{index} * 4);
  if (!offset) return std::nullopt;
  return *offset;
}

}  // namespace

View find_table(std::span<const std::uint8_t> data, std::uint32_t index, Tag tag) {
  View file(data);
  auto directory = directory_offset(file, index);
  if (!directory) return {};
  auto count = file.u16(*directory + 4);
  if (!count) return {};
  for (std::size_t i = 0; i < *count; ++i) {
    std::size_t record = *directory + 12 + i * 16;
    auto record_tag = file.u32(record);
    auto offset = file.u32(record + 8);
    auto length = file.u32(record + 12);
    if (!record_tag || !offset || !length) return {};
    if (*record_tag != tag.to_u32()) continue;
    // A table that reaches past the end of the file counts as absent.
    auto table = file.slice(*offset, *length);
    return table ? *table : View();
  }
  return {};
}

View table(hb_face_t* face, Tag tag) {
  // The face reads bytes it does not own, so the blob's data outlives it.
  hb_blob_t* blob = hb_face_reference_blob(face);
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob, &length);
  std::span<const std::uint8_t> bytes;
  if (data != nullptr) bytes = {reinterpret_cast<const std::uint8_t*>(data), length};
  hb_blob_destroy(blob);
  return find_table(bytes, hb_face_get_index(face), tag);
}

bool has_table(hb_face_t* face, Tag tag) { return !table(face, tag).empty(); }

}  // namespace selvo::library::sfnt
