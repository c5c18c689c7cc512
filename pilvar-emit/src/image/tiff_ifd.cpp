/*
 * Reads directory tables from TIFF bytes in either byte order and finds the TIFF structure inside
 * photo files. Data runs from find_exif, which cuts out the block, to TiffReader::open, which
 * fixes the byte order and first offset, then to read_ifd or chain. Offsets count from the start
 * of the bytes given to open, so an EXIF block has to be cut out of its file first. Field values
 * are slices of those bytes, still in file order, so they need the bytes kept alive and the same
 * reader to decode them.
 */
#include "tiff_ifd.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace pilvar::emit::image::detail {
namespace {

// Bytes per value. Zero marks an unknown type, which makes read_ifd leave the field out.
std::uint64_t type_size(std::uint16_t type) {
  switch (type) {
    case Byte: case Ascii: case SByte: case Undefined: return 1;
    case Short: case SShort: return 2;
    case Long: case SLong: case Float: return 4;
    case Rational: case SRational: case Double: return 8;
    default: return 0;
  }
}

// A directory holds at most this many entries in any real file; more is a
// damaged count, read no further than the bytes allow anyway.
constexpr std::uint32_t kMaxEntries = 4096;

}  // namespace

// The pointer leads into `fields` and holds only while the Ifd lives and that vector is unchanged.
const TiffField* Ifd::find(std::uint16_t tag) const {
  for (const TiffField& f : fields) {
    if (f.tag == tag) return &f;
  }
  return nullptr;
}

std::optional<TiffReader> TiffReader::open(Bytes bytes) {
  // Eight bytes cover the order mark, the number 42 and the first directory's offset, so the reads
  // below cannot come back empty.
  if (!has(bytes, 0, 8)) return std::nullopt;
  if (equals(bytes, 0, "II") && le16(bytes, 2) == 42) {
    return TiffReader(bytes, false, *le32(bytes, 4));
  }
  if (equals(bytes, 0, "MM") && be16(bytes, 2) == 42) {
    return TiffReader(bytes, true, *be32(bytes, 4));
  }
  return std::nullopt;
}

// A directory is a 16-bit count, that many 12-byte entries and the 32-bit offset of the next
// directory. An entry holds tag, type, count and a value or its offset.
std::optional<Ifd> TiffReader::read_ifd(std::uint32_t offset) const {
  const std::optional<std::uint16_t> count = u16(bytes_, offset);
  if (!count || *count > kMaxEntries) return std::nullopt;
  // Positions are 64-bit so that an offset near the 32-bit limit does not wrap round.
  const std::uint64_t table = std::uint64_t{offset} + 2;
  // With the whole table known to fit, the entry reads in the loop can be dereferenced unchecked.
  if (!has(bytes_, table, std::uint64_t{*count} * 12)) return std::nullopt;
  Ifd ifd;
  ifd.fields.reserve(*count);
  for (std::uint32_t i = 0; i < *count; ++i) {
    const std::uint64_t at = table + std::uint64_t{i} * 12;
    TiffField f;
    f.tag = *u16(bytes_, at);
    f.type = *u16(bytes_, at + 2);
    f.count = *u32(bytes_, at + 4);
    const std::uint64_t size = type_size(f.type) * f.count;
    // Zero comes from an unknown type or a count of 0; neither has a value to keep.
    if (size == 0) continue;
    // Up to four bytes sit in the entry itself: two SHORTs are read at + 8, but three take six
    // bytes, so + 8 then holds their offset.
    const std::uint64_t value_at = size <= 4 ? at + 8 : *u32(bytes_, at + 8);
    const std::optional<Bytes> value = slice(bytes_, value_at, size);
    if (!value) continue;
    f.value = *value;
    ifd.fields.push_back(f);
  }
  // The next offset follows the last entry: a directory at 8 with 3 entries has it at 10 + 36 =
  // 46. If it is cut off, 0 ends the chain.
  ifd.next_at = table + std::uint64_t{*count} * 12;
  ifd.next = u32(bytes_, ifd.next_at).value_or(0);
  return ifd;
}

std::vector<std::uint32_t> TiffReader::chain(std::size_t limit) const {
  std::vector<std::uint32_t> out;
  std::unordered_set<std::uint32_t> seen;
  std::uint32_t at = first_;
  // insert fails on an offset already visited, so directories A, B and back to A give just A and
  // B.
  while (at != 0 && out.size() < limit && seen.insert(at).second) {
    const std::optional<Ifd> ifd = read_ifd(at);
    if (!ifd) break;
    out.push_back(at);
    at = ifd->next;
  }
  return out;
}

// read_ifd made the value exactly count times the type's size, so a checked i stays inside it.
std::optional<std::uint32_t> TiffReader::unsigned_at(const TiffField& field,
                                                     std::uint32_t i) const {
  if (i >= field.count) return std::nullopt;
  switch (field.type) {
    case Byte: return field.value[i];
    case Short: return u16(field.value, std::uint64_t{i} * 2);
    case Long: return u32(field.value, std::uint64_t{i} * 4);
    default: return std::nullopt;
  }
}

std::optional<std::uint32_t> TiffReader::first_unsigned(const TiffField& field) const {
  return unsigned_at(field, 0);
}

std::optional<double> TiffReader::first_rational(const TiffField& field) const {
  if (field.type != Rational || field.count == 0) return std::nullopt;
  // A zero denominator gives infinity, or NaN for 0/0, rather than none.
  return static_cast<double>(*u32(field.value, 0)) / static_cast<double>(*u32(field.value, 4));
}

std::optional<double> TiffReader::first_number(const TiffField& field) const {
  if (field.count == 0) return std::nullopt;
  switch (field.type) {
    case Byte: case Short: case Long: return static_cast<double>(*first_unsigned(field));
    case Rational: return first_rational(field);
    // The stored bits are reread as signed: the SHORT pattern 0xFFFE becomes -2 in the case below.
    case SByte: return static_cast<double>(static_cast<std::int8_t>(field.value[0]));
    case SShort: return static_cast<double>(static_cast<std::int16_t>(*u16(field.value, 0)));
    case SLong: return static_cast<double>(static_cast<std::int32_t>(*u32(field.value, 0)));
    case SRational:
      return static_cast<double>(static_cast<std::int32_t>(*u32(field.value, 0))) /
             static_cast<double>(static_cast<std::int32_t>(*u32(field.value, 4)));
    case Float: {
      const std::uint32_t bits = *u32(field.value, 0);
      float v;
      std::memcpy(&v, &bits, sizeof v);
      return v;
    }
    case Double: {
      // u32 orders the bytes within each half; which half comes first also depends on the byte
      // order, high half first in big-endian files.
      const std::uint64_t bits = std::uint64_t{*u32(field.value, big_ ? 0 : 4)} << 32 |
                                 *u32(field.value, big_ ? 4 : 0);
      double v;
      std::memcpy(&v, &bits, sizeof v);
      return v;
    }
    default: return std::nullopt;
  }
}

namespace {

// The EXIF block of the first APP1 segment that holds one.
std::optional<Bytes> jpeg_exif(Bytes b) {
  // The length is given because the literal holds zero bytes, at which a plain string_view would
  // stop.
  static constexpr std::string_view kExif("Exif\0\0", 6);
  const auto exif_payload = [b](const JpegSegment& s) -> std::optional<Bytes> {
    if (s.marker != 0xE1) return std::nullopt;
    // The segment length counts its own two bytes, so the payload starts after marker and length,
    // at + 4, and is two bytes shorter.
    const std::optional<Bytes> seg = slice(b, s.at + 4, s.length - 2u);
    if (!seg || !equals(*seg, 0, kExif)) return std::nullopt;
    return seg->subspan(kExif.size());
  };
  const std::optional<JpegSegment> app1 =
      find_jpeg_segment(b, [&](const JpegSegment& s) { return exif_payload(s).has_value(); });
  if (!app1) return std::nullopt;
  return exif_payload(*app1);
}

// Chunks follow the 8-byte signature: length, type, data and checksum, 12 bytes besides the data.
// An IHDR of 13 bytes at 8 puts the next chunk at 33.
std::optional<Bytes> png_exif(Bytes b) {
  std::uint64_t at = 8;
  while (has(b, at, 8)) {
    const std::uint64_t len = *be32(b, at);
    if (equals(b, at + 4, "eXIf")) return slice(b, at + 8, len);
    if (equals(b, at + 4, "IEND")) return std::nullopt;
    at += len + 12;
  }
  return std::nullopt;
}

// Chunks start after "RIFF", the size and "WEBP". Odd data is padded by one byte: 5 bytes at 12
// lead to 12 + 8 + 5 + 1 = 26.
std::optional<Bytes> webp_exif(Bytes b) {
  std::uint64_t at = 12;
  while (has(b, at, 8)) {
    const std::uint64_t len = *le32(b, at + 4);
    if (equals(b, at, "EXIF")) {
      const std::optional<Bytes> data = slice(b, at + 8, len);
      // Some writers keep the JPEG segment's "Exif" prefix in the chunk.
      if (data && equals(*data, 0, std::string_view("Exif\0\0", 6))) return data->subspan(6);
      return data;
    }
    at += 8 + len + (len & 1);
  }
  return std::nullopt;
}

}  // namespace

// The leading bytes decide the format, not a file name. A TIFF file is returned whole, since its
// offsets count from the file's start.
std::optional<Bytes> find_exif(Bytes file) {
  if (has(file, 0, 3) && file[0] == 0xFF && file[1] == 0xD8 && file[2] == 0xFF) {
    return jpeg_exif(file);
  }
  if (equals(file, 0, "\x89PNG\r\n\x1a\n")) return png_exif(file);
  if (equals(file, 0, "RIFF") && equals(file, 8, "WEBP")) return webp_exif(file);
  if (TiffReader::open(file)) return file;
  return std::nullopt;
}

}  // namespace pilvar::emit::image::detail
