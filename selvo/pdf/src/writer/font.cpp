#include "writer/font.hpp"

#include <hb-ot.h>
#include <hb-subset.h>

#include <cmath>

#include "selvo/library/text/font.hpp"
#include "selvo/utils/hash.hpp"
#include "selvo/utils/message_result.hpp"

namespace selvo::pdf {

namespace {

constexpr hb_tag_t kGlyf = HB_TAG('g', 'l', 'y', 'f');
constexpr hb_tag_t kCff = HB_TAG('C', 'F', 'F', ' ');
constexpr hb_tag_t kHead = HB_TAG('h', 'e', 'a', 'd');

bool has_table(hb_face_t* face, hb_tag_t tag) {
  BlobPtr blob(hb_face_reference_table(face, tag));
  return hb_blob_get_length(blob.get()) > 0;
}

std::string table_bytes(hb_face_t* face, hb_tag_t tag) {
  BlobPtr blob(hb_face_reference_table(face, tag));
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob.get(), &length);
  return std::string(data ? data : "", data ? length : 0);
}

// A PostScript name of letters, digits and hyphens, as a font name in a
// file must be.
std::string postscript_name(hb_face_t* face) {
  std::string raw = library::lookup_name(face, 6).value_or("");
  if (raw.empty()) raw = library::lookup_name(face, 4).value_or("Font");
  std::string out;
  for (char c : raw) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (keep) out += c;
    if (out.size() == 96) break;
  }
  return out.empty() ? "Font" : out;
}

std::int64_t scaled(double value, unsigned units_per_em) {
  return static_cast<std::int64_t>(std::lround(value * 1000.0 / units_per_em));
}

}  // namespace

std::unique_ptr<FontData> FontData::make(library::Bytes data, std::uint32_t index,
                                         const library::FontVariations& coordinates) {
  const auto bytes = data.as_slice();
  BlobPtr blob(hb_blob_create(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size()),
                              HB_MEMORY_MODE_READONLY, nullptr, nullptr));
  FacePtr face(hb_face_create(blob.get(), index));
  if (hb_face_get_glyph_count(face.get()) == 0) return nullptr;
  Outlines outlines;
  if (has_table(face.get(), kGlyf)) {
    outlines = Outlines::TrueType;
  } else if (has_table(face.get(), kCff)) {
    outlines = Outlines::Cff;
  } else {
    // Bitmap-only and variable-CFF faces have nothing a CID font can carry.
    return nullptr;
  }
  auto out = std::make_unique<FontData>();
  out->data = std::move(data);
  out->index = index;
  out->coordinates = coordinates;
  out->units_per_em = hb_face_get_upem(face.get());
  if (out->units_per_em == 0) out->units_per_em = 1000;
  out->font.reset(hb_font_create(face.get()));
  std::vector<hb_variation_t> variations;
  for (const auto& entry : coordinates.entries()) {
    variations.push_back({entry.tag.to_u32(), entry.value});
  }
  if (!variations.empty()) {
    hb_font_set_variations(out->font.get(), variations.data(), static_cast<unsigned>(variations.size()));
  }
  out->face = std::move(face);
  out->outlines = outlines;
  return out;
}

double FontData::width(std::uint16_t glyph) const {
  const hb_position_t advance = hb_font_get_glyph_h_advance(font.get(), glyph);
  return advance * 1000.0 / units_per_em;
}

void FontData::use(std::uint16_t glyph, std::string_view text) {
  auto [it, inserted] = glyphs.try_emplace(glyph, text);
  // A glyph first seen without text (a later glyph of a cluster) takes the
  // first text it is given.
  if (!inserted && it->second.empty()) it->second = std::string(text);
}

utils::MessageResult<std::string> FontData::subset() const {
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  if (input == nullptr) return utils::unexpected(std::string("out of memory"));
  hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);
  hb_set_t* glyph_set = hb_subset_input_glyph_set(input);
  hb_set_add(glyph_set, 0);
  for (const auto& [glyph, text] : glyphs) hb_set_add(glyph_set, glyph);
  hb_set_clear(hb_subset_input_unicode_set(input));
  // Layout tables serve shaping, which is done; the file needs outlines.
  hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (hb_tag_t tag : {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'),
                       HB_TAG('J', 'S', 'T', 'F'), HB_TAG('M', 'A', 'T', 'H'), HB_TAG('B', 'A', 'S', 'E')}) {
    hb_set_add(drop, tag);
  }
  if (hb_ot_var_has_data(face.get())) {
    // A static instance at the run's coordinates: readers of the file know
    // no variations.
    unsigned count = hb_ot_var_get_axis_count(face.get());
    std::vector<hb_ot_var_axis_info_t> axes(count);
    hb_ot_var_get_axis_infos(face.get(), 0, &count, axes.data());
    for (unsigned i = 0; i < count; ++i) {
      float value = axes[i].default_value;
      for (const auto& entry : coordinates.entries()) {
        if (entry.tag.to_u32() == axes[i].tag) {
          value = std::clamp(entry.value, axes[i].min_value, axes[i].max_value);
        }
      }
      hb_subset_input_pin_axis_location(input, face.get(), axes[i].tag, value);
    }
  }
  FacePtr result(hb_subset_or_fail(face.get(), input));
  hb_subset_input_destroy(input);
  if (!result) return utils::unexpected(std::string("font subsetting failed"));
  if (outlines == Outlines::Cff) return table_bytes(result.get(), kCff);
  BlobPtr blob(hb_face_reference_blob(result.get()));
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob.get(), &length);
  if (data == nullptr || length == 0) return utils::unexpected(std::string("font subsetting failed"));
  return std::string(data, length);
}

std::string to_unicode_cmap(const std::map<std::uint16_t, std::string>& glyphs) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  auto hex = [](std::string& out, std::string_view bytes) {
    out += '<';
    for (unsigned char c : bytes) {
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
    out += '>';
  };
  std::vector<std::pair<std::uint16_t, std::string>> entries;
  for (const auto& [glyph, text] : glyphs) {
    if (text.empty()) continue;
    std::string utf16;
    append_utf16be(utf16, text);
    // A destination string holds at most 256 bytes.
    if (utf16.size() > 256) continue;
    entries.emplace_back(glyph, std::move(utf16));
  }
  std::string out =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  for (std::size_t start = 0; start < entries.size(); start += 100) {
    const std::size_t end = std::min(entries.size(), start + 100);
    out += std::to_string(end - start) + " beginbfchar\n";
    for (std::size_t i = start; i < end; ++i) {
      const std::uint16_t glyph = entries[i].first;
      const char code[2] = {static_cast<char>(glyph >> 8), static_cast<char>(glyph & 0xff)};
      hex(out, std::string_view(code, 2));
      out += ' ';
      hex(out, entries[i].second);
      out += '\n';
    }
    out += "endbfchar\n";
  }
  out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return out;
}

std::vector<IndirectObject> FontData::objects(std::array<Ref, 5> refs, std::string program) const {
  const auto [type0, cid, descriptor, file, to_unicode] = refs;
  // The subset tag comes from the glyph set, so the same use gives the
  // same name.
  utils::StableHasher hasher;
  hash_into(hasher, data.hash());
  for (const auto& [glyph, text] : glyphs) hasher.write_usize(glyph);
  std::uint64_t seed = hasher.finish();
  std::string tag;
  for (int i = 0; i < 6; ++i) {
    tag += static_cast<char>('A' + seed % 26);
    seed /= 26;
  }
  const std::string base_font = tag + "+" + postscript_name(face.get());

  // Bounding box from the head table, in font units.
  const std::string head = table_bytes(face.get(), kHead);
  Array bbox{0, 0, 1000, 1000};
  if (head.size() >= 44) {
    auto s16 = [&](std::size_t at) {
      return static_cast<std::int16_t>((static_cast<unsigned char>(head[at]) << 8) |
                                       static_cast<unsigned char>(head[at + 1]));
    };
    bbox = Array{scaled(s16(36), units_per_em), scaled(s16(38), units_per_em), scaled(s16(40), units_per_em),
                 scaled(s16(42), units_per_em)};
  }
  hb_position_t ascender = 0, descender = 0, cap_height = 0;
  hb_ot_metrics_get_position_with_fallback(font.get(), HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &ascender);
  hb_ot_metrics_get_position_with_fallback(font.get(), HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &descender);
  hb_ot_metrics_get_position_with_fallback(font.get(), HB_OT_METRICS_TAG_CAP_HEIGHT, &cap_height);
  const float slant = hb_style_get_value(font.get(), HB_STYLE_TAG_SLANT_ANGLE);
  std::int64_t flags = 4;  // symbolic: glyphs are addressed by id
  if (slant != 0) flags |= 64;

  Dict desc;
  desc.set("Type", name("FontDescriptor"))
      .set("FontName", name(base_font))
      .set("Flags", flags)
      .set("FontBBox", bbox)
      .set("ItalicAngle", static_cast<double>(slant))
      .set("Ascent", scaled(ascender, units_per_em))
      .set("Descent", scaled(descender, units_per_em))
      .set("CapHeight", scaled(cap_height, units_per_em))
      .set("StemV", 80);

  IndirectObject file_object{file, {}, std::move(program), true};
  if (outlines == Outlines::TrueType) {
    desc.set("FontFile2", file);
  } else {
    file_object.dict.set("Subtype", name("CIDFontType0C"));
    desc.set("FontFile3", file);
  }

  // Widths of the glyphs drawn, consecutive ids grouped.
  Array widths;
  std::optional<std::uint16_t> previous;
  for (const auto& [glyph, text] : glyphs) {
    const std::int64_t w = std::llround(width(glyph));
    if (previous && *previous + 1 == glyph) {
      std::get<Array>(widths.back().v).push_back(w);
    } else {
      widths.push_back(static_cast<std::int64_t>(glyph));
      widths.push_back(Array{w});
    }
    previous = glyph;
  }

  Dict system_info;
  system_info.set("Registry", literal("Adobe")).set("Ordering", literal("Identity")).set("Supplement", 0);
  Dict cid_font;
  cid_font.set("Type", name("Font"))
      .set("Subtype", name(outlines == Outlines::TrueType ? "CIDFontType2" : "CIDFontType0"))
      .set("BaseFont", name(base_font))
      .set("CIDSystemInfo", std::move(system_info))
      .set("FontDescriptor", descriptor)
      .set("DW", 0)
      .set("W", std::move(widths));
  if (outlines == Outlines::TrueType) cid_font.set("CIDToGIDMap", name("Identity"));

  Dict type0_font;
  type0_font.set("Type", name("Font"))
      .set("Subtype", name("Type0"))
      .set("BaseFont", name(base_font + (outlines == Outlines::Cff ? "-Identity-H" : "")))
      .set("Encoding", name("Identity-H"))
      .set("DescendantFonts", Array{cid})
      .set("ToUnicode", to_unicode);

  std::vector<IndirectObject> out;
  out.push_back({type0, std::move(type0_font), std::nullopt, true});
  out.push_back({cid, std::move(cid_font), std::nullopt, true});
  out.push_back({descriptor, std::move(desc), std::nullopt, true});
  out.push_back(std::move(file_object));
  out.push_back({to_unicode, {}, to_unicode_cmap(glyphs), true});
  return out;
}

}  // namespace selvo::pdf
