/*
 * Opens a font face with HarfBuzz, keeps track of the glyphs drawn with it, and turns those into
 * PDF font objects. Drawing comes first: `use` records a glyph and its text, and `code` then gives
 * the code to write in the page. Once drawing is done, outline fonts go through `subset` and
 * `objects`, which address glyphs by their original ids. Bitmap fonts go through `type3_objects`
 * instead, one call for each group of up to 256 glyphs, after their pictures have been entered in
 * `pictures`. The embedding steps read the recorded glyphs, so a glyph recorded later would be
 * absent from the output.
 */
#include "writer/font.hpp"

#include <hb-ot.h>
#include <hb-subset.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "selvo/library/text/font.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/hash.hpp"
#include "selvo/utils/message_result.hpp"

namespace selvo::pdf {

namespace {

constexpr hb_tag_t kGlyf = HB_TAG('g', 'l', 'y', 'f');
constexpr hb_tag_t kCff = HB_TAG('C', 'F', 'F', ' ');
constexpr hb_tag_t kHead = HB_TAG('h', 'e', 'a', 'd');

// HarfBuzz answers a missing table with an empty blob, not with null, so the length decides.
bool has_table(hb_face_t* face, hb_tag_t tag) {
  BlobPtr blob(hb_face_reference_table(face, tag));
  return hb_blob_get_length(blob.get()) > 0;
}

// The bytes are copied into the string because the blob is released on return.
std::string table_bytes(hb_face_t* face, hb_tag_t tag) {
  BlobPtr blob(hb_face_reference_table(face, tag));
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob.get(), &length);
  return std::string(data ? data : "", data ? length : 0);
}

// A PostScript name of letters, digits and hyphens, as a font name in a
// file must be.
std::string postscript_name(hb_face_t* face) {
  // Name 6 is the PostScript name and name 4 the full name, which may hold spaces and other
  // characters that the filter drops: "My Font_2" becomes "MyFont2". If nothing survives, the
  // result is "Font".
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

// Converts font units to thousandths of the text size, rounded to a whole number: 1024 units in a
// face of 2048 per em give 500.
std::int64_t scaled(double value, unsigned units_per_em) {
  return static_cast<std::int64_t>(std::lround(value * 1000.0 / units_per_em));
}

// The face's bounding box from its head table, in font units.
std::optional<std::array<std::int16_t, 4>> head_bbox(hb_face_t* face) {
  const std::string head = table_bytes(face, kHead);
  // The last of the four values takes bytes 42 and 43, so a shorter table cannot be read.
  if (head.size() < 44) return std::nullopt;
  // Font tables are big-endian. The unsigned casts keep a high byte from spreading its sign, and
  // the outer cast restores negative values: the bytes FF 38 give -200.
  auto s16 = [&](std::size_t at) {
    return static_cast<std::int16_t>((static_cast<unsigned char>(head[at]) << 8) |
                                     static_cast<unsigned char>(head[at + 1]));
  };
  return std::array<std::int16_t, 4>{s16(36), s16(38), s16(40), s16(42)};
}

}  // namespace

// Returns null for a face with no glyphs or with nothing that can be embedded, so callers have to
// check the result.
std::unique_ptr<FontData> FontData::make(library::Bytes data, std::uint32_t index,
                                         const library::FontVariations& coordinates) {
  const auto bytes = data.as_slice();
  // Read-only mode without a release callback means that HarfBuzz neither copies nor frees these
  // bytes. They have to stay in place for as long as the face is in use; the result keeps `data`
  // and declares it before `face` and `font`, so it is destroyed after them.
  BlobPtr blob(hb_blob_create(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size()),
                              HB_MEMORY_MODE_READONLY, nullptr, nullptr));
  FacePtr face(hb_face_create(blob.get(), index));
  // HarfBuzz returns an empty face, not null, for bytes it cannot read, and that shows as a glyph
  // count of zero.
  if (hb_face_get_glyph_count(face.get()) == 0) return nullptr;
  Outlines outlines;
  // The order matters: a face with both outlines and PNG pictures is embedded by its outlines, and
  // pictures are considered only when neither outline table is there.
  if (has_table(face.get(), kGlyf)) {
    outlines = Outlines::TrueType;
  } else if (has_table(face.get(), kCff)) {
    outlines = Outlines::Cff;
  } else if (hb_ot_color_has_png(face.get())) {
    outlines = Outlines::Bitmap;
  } else {
    // Other bitmap-only and variable-CFF faces have nothing to embed.
    return nullptr;
  }
  auto out = std::make_unique<FontData>();
  out->data = std::move(data);
  out->index = index;
  out->coordinates = coordinates;
  out->units_per_em = hb_face_get_upem(face.get());
  // Widths and metrics are divided by this number, so it must not be zero.
  if (out->units_per_em == 0) out->units_per_em = 1000;
  // A new HarfBuzz font is scaled to the face's units per em, so the advances and extents asked of
  // it come back in font units. It holds its own reference to the face.
  out->font.reset(hb_font_create(face.get()));
  std::vector<hb_variation_t> variations;
  for (const auto& entry : coordinates.entries()) {
    variations.push_back({entry.tag.to_u32(), entry.value});
  }
  if (!variations.empty()) {
    hb_font_set_variations(out->font.get(), variations.data(), static_cast<unsigned>(variations.size()));
  }
  out->glyph_count = hb_face_get_glyph_count(face.get());
  out->widths = std::make_unique<std::atomic<double>[]>(out->glyph_count);
  for (std::uint32_t glyph = 0; glyph < out->glyph_count; ++glyph) {
    // NaN marks a width not found yet; zero could not, being a valid width for a combining mark.
    // Relaxed order is enough, since the object has not been handed out.
    out->widths[glyph].store(std::numeric_limits<double>::quiet_NaN(), std::memory_order_relaxed);
  }
  out->face = std::move(face);
  out->outlines = outlines;
  return out;
}

// A glyph id beyond the face has no slot in `widths`, so it is asked of HarfBuzz on each call and
// not stored.
double FontData::width(std::uint16_t glyph) const {
  if (glyph < glyph_count) {
    const double known = widths[glyph].load(std::memory_order_relaxed);
    if (!std::isnan(known)) return known;
  }
  // Every thread finds the same width: whichever stores it last stores
  // what the others did.
  const hb_position_t advance = hb_font_get_glyph_h_advance(font.get(), glyph);
  // An advance of 512 units at 2048 per em gives 250.
  const double width = advance * 1000.0 / units_per_em;
  if (glyph < glyph_count) widths[glyph].store(width, std::memory_order_relaxed);
  return width;
}

// The first text wins: after glyph 5 is recorded for "fi", a call with "f" changes nothing and
// returns false, so the caller knows the code alone will not give the right text. The containers
// are changed without a lock, so calls must not overlap with each other or with readers of the
// glyphs.
bool FontData::use(std::uint16_t glyph, std::string_view text) {
  if (glyph < glyph_texts.size() && glyph_texts[glyph] != nullptr) return *glyph_texts[glyph] == text;
  auto [it, inserted] = glyphs.try_emplace(glyph, text);
  if (glyph >= glyph_texts.size()) glyph_texts.resize(std::size_t{glyph} + 1);
  // The pointer stays valid while the map grows, because a `std::map` does not move its nodes.
  // Erasing from `glyphs` would leave it dangling.
  glyph_texts[glyph] = &it->second;
  if (inserted && outlines == Outlines::Bitmap) {
    // The number is the glyph's position in `bitmap_order`. It must not change afterwards, since
    // codes derived from it may already stand in page contents.
    bitmap_index.emplace(glyph, static_cast<std::uint32_t>(bitmap_order.size()));
    bitmap_order.push_back(glyph);
  }
  return it->second == text;
}

// A glyph numbered 300 in drawing order is code 44 of part 1, as 300 = 1 * 256 + 44. Outline fonts
// have a single part and use the glyph id itself.
FontData::Code FontData::code(std::uint16_t glyph) const {
  if (outlines != Outlines::Bitmap) return {0, glyph};
  const auto it = bitmap_index.find(glyph);
  if (it == bitmap_index.end()) utils::fault("a bitmap glyph was drawn before it was used");
  return {it->second / 256, static_cast<std::uint16_t>(it->second % 256)};
}

std::string FontData::glyph_png(std::uint16_t glyph) const {
  BlobPtr blob(hb_ot_color_glyph_reference_png(font.get(), glyph));
  unsigned length = 0;
  const char* bytes = hb_blob_get_data(blob.get(), &length);
  return std::string(bytes ? bytes : "", bytes ? length : 0);
}

FontData::Picture FontData::picture_box(std::uint16_t glyph, Ref image) const {
  hb_glyph_extents_t extents{};
  // Without extents the box has no area, and `type3_objects` draws no picture for such a box.
  if (!hb_font_get_glyph_extents(font.get(), glyph, &extents)) return {image, 0, 0, 0, 0};
  // The extents run down from the top-left corner; the box is kept by its
  // lower-left corner.
  return {image, static_cast<double>(extents.x_bearing), static_cast<double>(extents.y_bearing + extents.height),
          static_cast<double>(extents.width), static_cast<double>(-extents.height)};
}

// Glyph ids are retained because the codes in the page contents are those ids; renumbering would
// make the text show other glyphs.
utils::MessageResult<std::string> FontData::subset() const {
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  if (input == nullptr) return utils::unexpected(std::string("out of memory"));
  // The missing-glyph box is kept: a character no font covers is drawn
  // with it, and an empty one would hide that anything is there.
  hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING | HB_SUBSET_FLAGS_NOTDEF_OUTLINE);
  hb_set_t* glyph_set = hb_subset_input_glyph_set(input);
  hb_set_add(glyph_set, 0);
  for (const auto& [glyph, text] : glyphs) hb_set_add(glyph_set, glyph);
  // With no characters requested, glyphs are chosen by id alone. HarfBuzz may still add the
  // components that composite glyphs need.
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
    // `count` goes in as the room in `axes` and comes back as the number filled in.
    hb_ot_var_get_axis_infos(face.get(), 0, &count, axes.data());
    for (unsigned i = 0; i < count; ++i) {
      // An axis the coordinates do not name is pinned at its default, since one left unpinned
      // would keep the font variable. A value outside the axis is clamped: 950 on an axis from 100
      // to 900 becomes 900.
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
  // Released before the result is tested, so that the failure path frees it too.
  hb_subset_input_destroy(input);
  if (!result) return utils::unexpected(std::string("font subsetting failed"));
  // The font file entry for CFF outlines takes the bare table, while a TrueType font is embedded
  // as a complete font file.
  if (outlines == Outlines::Cff) return table_bytes(result.get(), kCff);
  BlobPtr blob(hb_face_reference_blob(result.get()));
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob.get(), &length);
  if (data == nullptr || length == 0) return utils::unexpected(std::string("font subsetting failed"));
  return std::string(data, length);
}

// The keys are the codes as they appear in the page contents: glyph ids with two bytes, positions
// within a part with one. With two bytes, glyph 5 showing "A" gives the line "<0005> <0041>".
std::string to_unicode_cmap(const std::map<std::uint16_t, std::string>& glyphs, unsigned code_bytes) {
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
    // A glyph without text gets no entry, as there is nothing to map its code to.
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
      "1 begincodespacerange\n" + std::string(code_bytes == 1 ? "<00> <FF>" : "<0000> <FFFF>") +
      "\nendcodespacerange\n";
  // A CMap allows at most 100 entries in a block, so 250 entries are written as blocks of 100, 100
  // and 50.
  for (std::size_t start = 0; start < entries.size(); start += 100) {
    const std::size_t end = std::min(entries.size(), start + 100);
    out += std::to_string(end - start) + " beginbfchar\n";
    for (std::size_t i = start; i < end; ++i) {
      const std::uint16_t glyph = entries[i].first;
      const char code[2] = {static_cast<char>(glyph >> 8), static_cast<char>(glyph & 0xff)};
      // The code is stored high byte first, so a one-byte code is the second of the two.
      hex(out, code_bytes == 1 ? std::string_view(code + 1, 1) : std::string_view(code, 2));
      out += ' ';
      hex(out, entries[i].second);
      out += '\n';
    }
    out += "endbfchar\n";
  }
  out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return out;
}

// `refs` has to be in the order unpacked here, and `program` has to be what `subset` returned for
// the same glyphs, or widths and outlines would not match.
std::vector<IndirectObject> FontData::objects(std::array<Ref, 5> refs, std::string program) const {
  const auto [type0, cid, descriptor, file, to_unicode] = refs;
  // The subset tag comes from the glyph set, so the same use gives the
  // same name.
  utils::StableHasher hasher;
  hash_into(hasher, data.hash());
  // The map yields glyph ids in ascending order, so the order of drawing does not affect the tag.
  for (const auto& [glyph, text] : glyphs) hasher.write_usize(glyph);
  std::uint64_t seed = hasher.finish();
  std::string tag;
  // PDF marks a subset with six capital letters and a plus sign. The seed is read as base 26
  // digits, lowest first: 28 gives "CBAAAA".
  for (int i = 0; i < 6; ++i) {
    tag += static_cast<char>('A' + seed % 26);
    seed /= 26;
  }
  const std::string base_font = tag + "+" + postscript_name(face.get());

  // Bounding box in thousandths of the size.
  Array bbox{0, 0, 1000, 1000};
  // Without a readable head table the box stays one em square.
  if (const auto box = head_bbox(face.get())) {
    bbox = Array{scaled((*box)[0], units_per_em), scaled((*box)[1], units_per_em), scaled((*box)[2], units_per_em),
                 scaled((*box)[3], units_per_em)};
  }
  hb_position_t ascender = 0, descender = 0, cap_height = 0;
  hb_ot_metrics_get_position_with_fallback(font.get(), HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &ascender);
  hb_ot_metrics_get_position_with_fallback(font.get(), HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &descender);
  hb_ot_metrics_get_position_with_fallback(font.get(), HB_OT_METRICS_TAG_CAP_HEIGHT, &cap_height);
  const float slant = hb_style_get_value(font.get(), HB_STYLE_TAG_SLANT_ANGLE);
  std::int64_t flags = 4;  // symbolic: glyphs are addressed by id
  // Sets the italic flag next to the symbolic one.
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
  // The key names the format of the font program: `FontFile2` for TrueType, `FontFile3` with a
  // subtype for bare CFF.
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
    // Glyphs 5, 6 and 9 with widths 500, 600 and 250 give [5 [500 600] 9 [250]]. While `previous`
    // is set, the last element is the open group's inner array, so `std::get` finds the type it
    // expects.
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
  // The default width of 0 applies to glyphs left out of `W`, which lists the ones recorded by
  // `use`.
  Dict cid_font;
  cid_font.set("Type", name("Font"))
      .set("Subtype", name(outlines == Outlines::TrueType ? "CIDFontType2" : "CIDFontType0"))
      .set("BaseFont", name(base_font))
      .set("CIDSystemInfo", std::move(system_info))
      .set("FontDescriptor", descriptor)
      .set("DW", 0)
      .set("W", std::move(widths));
  // CIDs equal glyph ids because the subset kept the numbering. The key belongs to TrueType-based
  // CID fonts only.
  if (outlines == Outlines::TrueType) cid_font.set("CIDToGIDMap", name("Identity"));

  Dict type0_font;
  // Identity-H takes each two-byte code as the CID, which matches what `code` returns for outline
  // fonts. For CFF the name also carries the encoding, as PDF recommends.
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

// `procedures` needs exactly one number for each glyph of the part, in the order of
// `bitmap_order`. With 300 glyphs, part 0 takes 256 and part 1 the other 44.
std::vector<IndirectObject> FontData::type3_objects(std::uint32_t part, std::array<Ref, 2> refs,
                                                    const std::vector<Ref>& procedures) const {
  const auto [font_ref, to_unicode] = refs;
  const std::size_t first = std::size_t{part} * 256;
  const std::size_t count = std::min<std::size_t>(256, bitmap_order.size() - first);
  if (first >= bitmap_order.size() || procedures.size() != count) {
    utils::fault("a Type 3 font part without its glyphs");
  }
  std::vector<IndirectObject> out;
  Dict procs;
  // The leading 0 makes the names that follow stand for codes 0, 1, 2 and so on, matching the
  // codes from `code`.
  Array differences{std::int64_t{0}};
  Array widths;
  Dict images;
  std::map<std::uint16_t, std::string> texts;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint16_t glyph = bitmap_order[first + i];
    // The name ties a code in `Differences` to its procedure in `CharProcs`, so both have to use
    // the same string.
    const std::string glyph_name = "g" + std::to_string(glyph);
    // Advances stay in font units here, both in the procedure and in `Widths`; `FontMatrix` scales
    // them to the text size.
    const std::int64_t advance = hb_font_get_glyph_h_advance(font.get(), glyph);
    // `d0`: the glyph paints in its own colours.
    std::string procedure = std::to_string(advance) + " 0 d0\n";
    const auto picture = pictures.find(glyph);
    // A glyph without a picture, or with an empty box, still gets a procedure that only sets its
    // advance, so the text after it keeps its place.
    if (picture != pictures.end() && picture->second && picture->second->width > 0 && picture->second->height > 0) {
      const Picture& box = *picture->second;
      // Naming the image by its object number gives glyphs that share an image the same resource
      // entry.
      const std::string key = "I" + std::to_string(box.image.id);
      images.set(key, box.image);
      procedure += "q ";
      // An image fills the unit square, so the matrix stretches it to the box and moves it to the
      // lower-left corner. A box 1000 by 900 at (0, -100) gives 1000 0 0 900 0 -100.
      for (double value : {box.width, 0.0, 0.0, box.height, box.x, box.y}) {
        append_real(procedure, value);
        procedure += ' ';
      }
      procedure += "cm /" + key + " Do Q\n";
    }
    out.push_back({procedures[i], {}, std::move(procedure), true});
    procs.set(glyph_name, procedures[i]);
    differences.push_back(name(glyph_name));
    widths.push_back(advance);
    // Keyed by the code within this part, not by glyph id, since the ToUnicode map is looked up by
    // code.
    if (const auto text = glyphs.find(glyph); text != glyphs.end()) texts.emplace(static_cast<std::uint16_t>(i), text->second);
  }

  Array bbox{0, 0, 0, 0};  // all zero: no assumption about the glyphs' extent
  // Left in font units, unlike the box in `objects`, because a Type 3 font's box is measured in
  // the glyph space that `FontMatrix` scales.
  if (const auto box = head_bbox(face.get())) bbox = Array{(*box)[0], (*box)[1], (*box)[2], (*box)[3]};
  const double unit = 1.0 / units_per_em;
  Dict encoding;
  encoding.set("Type", name("Encoding")).set("Differences", std::move(differences));
  Dict resources;
  if (!images.empty()) resources.set("XObject", std::move(images));
  Dict font_dict;
  font_dict.set("Type", name("Font"))
      .set("Subtype", name("Type3"))
      .set("FontBBox", std::move(bbox))
      .set("FontMatrix", Array{unit, 0, 0, unit, 0, 0})
      .set("CharProcs", std::move(procs))
      .set("Encoding", std::move(encoding))
      .set("FirstChar", 0)
      .set("LastChar", static_cast<std::int64_t>(count - 1))
      .set("Widths", std::move(widths))
      .set("Resources", std::move(resources))
      .set("ToUnicode", to_unicode);
  // The glyph procedures come first in the result and the font after them, so the font has to be
  // found by its number, not by its position.
  out.push_back({font_ref, std::move(font_dict), std::nullopt, true});
  out.push_back({to_unicode, {}, to_unicode_cmap(texts, 1), true});
  return out;
}

}  // namespace selvo::pdf
