// Faces, the face-information builder and coverage.

#include "selvo/library/text/font.hpp"

#include <hb.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sfnt.hpp"

namespace selvo::library {

namespace {

struct FontException {
  std::optional<std::string_view> family;
  std::optional<FontStyle> style;
  std::optional<std::uint16_t> weight;
  std::optional<std::uint16_t> stretch;
};

struct ExceptionEntry {
  std::string_view postscript_name;
  FontException exception;
};

constexpr ExceptionEntry kFontExceptions[] = {
#include "font_exceptions.inc"
};

const FontException* find_exception(std::string_view postscript_name) {
  auto it = std::lower_bound(
      std::begin(kFontExceptions), std::end(kFontExceptions), postscript_name,
      [](const ExceptionEntry& entry, std::string_view name) { return entry.postscript_name < name; });
  if (it == std::end(kFontExceptions) || it->postscript_name != postscript_name) return nullptr;
  return &it->exception;
}

// ---- cmap ------------------------------------------------------------------

using Range = std::pair<std::uint32_t, std::uint32_t>;  // inclusive

constexpr std::uint32_t kMaxCodePoint = 0x10FFFF;

// Collects covered code points as ranges, merging each new one into the last
// when they touch, so per-code-point formats stay compact.
class RangeSink final {
 public:
  void add(std::uint32_t first, std::uint32_t last) {
    if (first > kMaxCodePoint || first > last) return;
    last = std::min(last, kMaxCodePoint);
    if (!ranges_.empty() && ranges_.back().second != kMaxCodePoint &&
        ranges_.back().second + 1 == first) {
      ranges_.back().second = last;
    } else {
      ranges_.emplace_back(first, last);
    }
  }
  void add(std::uint32_t code_point) { add(code_point, code_point); }
  std::vector<Range> take() && { return std::move(ranges_); }

 private:
  std::vector<Range> ranges_;
};

// A code point counts only when it maps to a real glyph: a face whose
// character map sends a code point to glyph 0 would draw only `.notdef`, so
// fallback must not choose it for that character.
void format0(const sfnt::View& table, RangeSink& sink) {
  for (std::uint32_t c = 0; c < 256; ++c) {
    auto glyph = table.u8(6 + c);
    if (!glyph) break;
    if (*glyph != 0) sink.add(c);
  }
}

void format2(const sfnt::View& table, RangeSink& sink) {
  constexpr std::size_t kHeaders = 6 + 512;
  for (std::uint32_t high = 0; high < 256; ++high) {
    auto key = table.u16(6 + high * 2);
    if (!key) return;
    const std::size_t k = *key / 8;
    auto header = table.slice(kHeaders + k * 8, 8);
    if (!header) return;
    const std::uint16_t first = *header->u16(0);
    const std::uint16_t count = *header->u16(2);
    const std::int16_t delta = *header->i16(4);
    const std::size_t range_base = kHeaders + k * 8 + 6 + *header->u16(6);
    auto glyph_of = [&](std::uint32_t j) -> std::uint16_t {
      auto raw = table.u16(range_base + j * 2);
      if (!raw || *raw == 0) return 0;
      return static_cast<std::uint16_t>(*raw + delta);
    };
    if (k == 0) {
      if (first <= high && high < std::uint32_t{first} + count && glyph_of(high - first) != 0) {
        sink.add(high);
      }
      continue;
    }
    // The low byte of a two-byte code cannot pass 255.
    for (std::uint32_t j = 0; j < count && first + j < 256; ++j) {
      if (glyph_of(j) != 0) sink.add(high * 256 + first + j);
    }
  }
}

void format4(const sfnt::View& table, RangeSink& sink) {
  auto seg_x2 = table.u16(6);
  if (!seg_x2) return;
  const std::size_t segments = *seg_x2 / 2;
  const std::size_t ends = 14;
  const std::size_t starts = 16 + segments * 2;
  const std::size_t deltas = 16 + segments * 4;
  const std::size_t range_offsets = 16 + segments * 6;
  // Segments are sorted; a code point below the end of an earlier segment is
  // skipped, which also bounds the work for crafted overlapping segments.
  std::uint32_t next = 0;
  for (std::size_t i = 0; i < segments; ++i) {
    auto end = table.u16(ends + i * 2);
    auto start = table.u16(starts + i * 2);
    auto delta = table.u16(deltas + i * 2);
    auto range_offset = table.u16(range_offsets + i * 2);
    if (!end || !start || !delta || !range_offset) return;
    if (*start == 0xFFFF && *end == 0xFFFF) return;
    for (std::uint32_t c = std::max<std::uint32_t>(*start, next); c <= *end; ++c) {
      std::uint16_t glyph;
      if (*range_offset == 0) {
        glyph = static_cast<std::uint16_t>(c + *delta);
      } else {
        auto raw = table.u16(range_offsets + i * 2 + *range_offset + (c - *start) * 2);
        if (!raw) break;
        glyph = *raw == 0 ? 0 : static_cast<std::uint16_t>(*raw + *delta);
      }
      if (glyph != 0) sink.add(c);
    }
    next = std::max<std::uint32_t>(next, std::uint32_t{*end} + 1);
  }
}

// Formats 6 and 10: one glyph per code point of one range.
void trimmed_array(const sfnt::View& table, std::uint32_t first, std::uint32_t count,
                   std::size_t glyphs, RangeSink& sink) {
  for (std::uint32_t j = 0; j < count && first + j >= first; ++j) {
    auto glyph = table.u16(glyphs + std::size_t{j} * 2);
    if (!glyph) return;
    if (*glyph != 0) sink.add(first + j);
  }
}

void groups(const sfnt::View& table, bool constant_glyph, RangeSink& sink) {
  auto count = table.u32(12);
  if (!count) return;
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto group = table.slice(16 + std::size_t{i} * 12, 12);
    if (!group) return;
    std::uint32_t first = *group->u32(0);
    const std::uint32_t last = *group->u32(4);
    const std::uint32_t glyph = *group->u32(8);
    if (glyph == 0) {
      // Format 13 maps the whole group to glyph 0; format 12 only its first.
      if (constant_glyph || first == 0xFFFFFFFF) continue;
      ++first;
    }
    sink.add(first, last);
  }
}

bool is_unicode_subtable(std::uint16_t platform, std::uint16_t encoding, std::uint16_t format) {
  return platform == 0 || (platform == 3 && encoding == 1) ||
         (platform == 3 && encoding == 10 && (format == 12 || format == 13));
}

Coverage read_coverage(hb_face_t* face) {
  sfnt::View cmap = sfnt::table(face, Tag::from_bytes("cmap"));
  auto count = cmap.u16(2);
  if (!count) return {};
  RangeSink sink;
  std::vector<std::uint32_t> seen;  // offsets already read: records may share a subtable
  for (std::size_t i = 0; i < *count; ++i) {
    auto record = cmap.slice(4 + i * 8, 8);
    if (!record) break;
    const std::uint32_t offset = *record->u32(4);
    auto table = cmap.from(offset);
    if (!table) continue;
    auto format = table->u16(0);
    if (!format || !is_unicode_subtable(*record->u16(0), *record->u16(2), *format)) continue;
    if (std::find(seen.begin(), seen.end(), offset) != seen.end()) continue;
    seen.push_back(offset);
    switch (*format) {
      case 0: format0(*table, sink); break;
      case 2: format2(*table, sink); break;
      case 4: format4(*table, sink); break;
      case 6: {
        auto first = table->u16(6);
        auto entries = table->u16(8);
        if (first && entries) trimmed_array(*table, *first, *entries, 10, sink);
        break;
      }
      case 10: {
        auto first = table->u32(12);
        auto entries = table->u32(16);
        if (first && entries) trimmed_array(*table, *first, *entries, 20, sink);
        break;
      }
      case 12: groups(*table, false, sink); break;
      case 13: groups(*table, true, sink); break;
      default: break;  // 8 and 14 list no Unicode code points of their own
    }
  }
  return Coverage::from_ranges(std::move(sink).take());
}

// ---- Other tables ----------------------------------------------------------

FontStyle read_style(const sfnt::View& os2, const std::optional<std::string>& full_name) {
  std::string name = full_name.value_or("");
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const std::uint16_t selection = os2.u16(62).value_or(0);
  const std::uint16_t version = os2.u16(0).value_or(0);
  const bool italic_bit = (selection & 1) != 0;
  const bool oblique_bit = (selection & (1 << 9)) != 0;
  const bool italic = italic_bit || name.find("italic") != std::string::npos;
  const bool oblique = (!italic_bit && version >= 4 && oblique_bit) ||
                       name.find("oblique") != std::string::npos ||
                       name.find("slanted") != std::string::npos;
  if (italic) return FontStyle::Italic;
  if (oblique) return FontStyle::Oblique;
  return FontStyle::Normal;
}

std::uint16_t read_weight(const sfnt::View& os2) {
  if (os2.empty()) return 400;
  return std::clamp<std::uint16_t>(os2.u16(4).value_or(0), 100, 900);
}

std::uint16_t read_stretch(const sfnt::View& os2) {
  static constexpr std::uint16_t kWidths[] = {500, 625, 750, 875, 1000, 1125, 1250, 1500, 2000};
  const std::uint16_t width_class = os2.u16(6).value_or(0);
  if (width_class < 1 || width_class > 9) return 1000;
  return kWidths[width_class - 1];
}

std::uint32_t read_flags(hb_face_t* face, const sfnt::View& os2) {
  std::uint32_t flags = 0;
  sfnt::View post = sfnt::table(face, Tag::from_bytes("post"));
  if (post.u32(12).value_or(0) != 0) flags |= FontFlags::kMonospace;
  if (os2.size() >= 45) {
    const std::uint8_t family_type = *os2.u8(32);
    const std::uint8_t serif_style = *os2.u8(33);
    if (family_type == 2 && serif_style >= 2 && serif_style <= 10) flags |= FontFlags::kSerif;
  }
  if (sfnt::has_table(face, Tag::from_bytes("MATH"))) flags |= FontFlags::kMath;
  if (sfnt::has_table(face, Tag::from_bytes("fvar"))) flags |= FontFlags::kVariable;
  return flags;
}

std::vector<FontAxis> read_axes(hb_face_t* face) {
  sfnt::View fvar = sfnt::table(face, Tag::from_bytes("fvar"));
  auto array_offset = fvar.u16(4);
  auto count = fvar.u16(8);
  auto record_size = fvar.u16(10);
  std::vector<FontAxis> axes;
  if (!array_offset || !count || !record_size || *record_size < 20) return axes;
  for (std::size_t i = 0; i < *count; ++i) {
    auto record = fvar.slice(*array_offset + i * *record_size, 20);
    if (!record) break;
    auto fixed = [&](std::size_t at) {
      return static_cast<float>(static_cast<double>(*record->i32(at)) / 65536.0);
    };
    const float min = fixed(4);
    const float def = fixed(8);
    const float max = fixed(12);
    axes.push_back({Tag::from_u32(*record->u32(0)), std::min(min, def), std::max(max, def), def});
  }
  return axes;
}

hb_face_t* parse_face(std::span<const std::uint8_t> data, std::uint32_t index) {
  hb_blob_t* blob = hb_blob_create_or_fail(reinterpret_cast<const char*>(data.data()),
                                           static_cast<unsigned>(data.size()),
                                           HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  if (blob == nullptr) return nullptr;
  // The shaper answers a bad index with an empty face; refuse it instead.
  hb_face_t* face = nullptr;
  if (index < hb_face_count(blob)) face = hb_face_create(blob, index);
  hb_blob_destroy(blob);
  return face;
}

}  // namespace

// ---- Coverage ----------------------------------------------------------------

Coverage Coverage::from_vec(std::vector<std::uint32_t> code_points) {
  std::sort(code_points.begin(), code_points.end());
  code_points.erase(std::unique(code_points.begin(), code_points.end()), code_points.end());
  Coverage coverage;
  std::uint32_t next = 0;
  for (std::uint32_t c : code_points) {
    if (c == next && !coverage.runs_.empty()) {
      ++coverage.runs_.back();
    } else {
      coverage.runs_.push_back(c - next);
      coverage.runs_.push_back(1);
    }
    next = c + 1;
  }
  return coverage;
}

Coverage Coverage::from_ranges(std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges) {
  std::sort(ranges.begin(), ranges.end());
  Coverage coverage;
  // The first code point after the last covered run, 64-bit so that a run
  // ending at 0xFFFFFFFF does not wrap.
  std::uint64_t next = 0;
  for (auto [first, last] : ranges) {
    if (first > last) continue;
    // A run holds at most 2^32 - 1 code points; 0xFFFFFFFF is no character.
    last = std::min<std::uint32_t>(last, 0xFFFFFFFE);
    if (first > last) continue;
    if (!coverage.runs_.empty() && first <= next) {
      if (last + std::uint64_t{1} > next) {
        coverage.runs_.back() += static_cast<std::uint32_t>(last + std::uint64_t{1} - next);
        next = last + std::uint64_t{1};
      }
      continue;
    }
    coverage.runs_.push_back(static_cast<std::uint32_t>(first - next));
    coverage.runs_.push_back(static_cast<std::uint32_t>(std::uint64_t{last} - first + 1));
    next = std::uint64_t{last} + 1;
  }
  return coverage;
}

bool Coverage::contains(std::uint32_t code_point) const {
  std::uint64_t cursor = 0;
  bool inside = false;
  for (std::uint32_t run : runs_) {
    if (cursor <= code_point && code_point < cursor + run) return inside;
    cursor += run;
    inside = !inside;
  }
  return false;
}

std::uint64_t Coverage::count() const {
  std::uint64_t total = 0;
  for (std::size_t i = 1; i < runs_.size(); i += 2) total += runs_[i];
  return total;
}

// ---- FontInfo ------------------------------------------------------------------

std::optional<FontInfo> FontInfo::from_face(hb_face_t* face) {
  const FontException* exception = nullptr;
  if (auto postscript = lookup_name(face, 6)) exception = find_exception(*postscript);

  FontInfo info;
  if (exception != nullptr && exception->family) {
    info.family = std::string(*exception->family);
  } else {
    auto family = lookup_name(face, 1);
    if (!family) return std::nullopt;
    info.family = trim_style_suffixes(*family);
  }

  const sfnt::View os2 = sfnt::table(face, Tag::from_bytes("OS/2"));
  info.variant.style = exception != nullptr && exception->style
                           ? *exception->style
                           : read_style(os2, lookup_name(face, 4));
  info.variant.weight.number =
      exception != nullptr && exception->weight ? *exception->weight : read_weight(os2);
  info.variant.stretch.thousandths =
      exception != nullptr && exception->stretch ? *exception->stretch : read_stretch(os2);
  info.coverage = read_coverage(face);
  info.flags.bits = read_flags(face, os2);
  info.axes = read_axes(face);
  return info;
}

std::optional<FontInfo> FontInfo::from_data(std::span<const std::uint8_t> data,
                                            std::uint32_t index) {
  hb_face_t* face = parse_face(data, index);
  if (face == nullptr) return std::nullopt;
  std::optional<FontInfo> info = from_face(face);
  hb_face_destroy(face);
  return info;
}

std::uint32_t face_count(std::span<const std::uint8_t> data) {
  sfnt::View file(data);
  if (data.size() >= 12 && file.u32(0) == 0x74746366u) return *file.u32(8);
  return 1;
}

// ---- Font ------------------------------------------------------------------------

void Font::FaceRelease::operator()(hb_face_t* face) const { hb_face_destroy(face); }

std::optional<Font> Font::make(Bytes data, std::uint32_t index) {
  hb_face_t* face = parse_face(data.as_slice(), index);
  if (face == nullptr) return std::nullopt;
  std::unique_ptr<hb_face_t, FaceRelease> owned(face);
  std::optional<FontInfo> info = FontInfo::from_face(face);
  if (!info) return std::nullopt;
  auto inner = std::make_shared<Inner>();
  inner->face = std::move(owned);
  inner->info = std::move(*info);
  inner->data = std::move(data);
  inner->index = index;
  return Font(std::move(inner));
}

}  // namespace selvo::library
